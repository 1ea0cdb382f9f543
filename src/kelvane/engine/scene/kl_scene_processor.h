#pragma once

#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_matrix4.h>

#include <cstdint>

class klObject;
class klScene;

/// Size of a scene processor's name buffer, terminator included.
inline constexpr int KL_SCENE_PROCESSOR_NAME_SIZE = 128;

/// Work that a multipass engine runs around each of its render passes of a scene. The base does
/// nothing in either hook; a new processor is active.
class KL_API klSceneProcessor {
public:
    klSceneProcessor();
    virtual ~klSceneProcessor();
    klSceneProcessor(const klSceneProcessor&) = delete;
    klSceneProcessor& operator=(const klSceneProcessor&) = delete;

    /// Before the pass and after it.
    virtual void preprocessScene(klScene* scene);
    virtual void postprocessScene(klScene* scene);

    /// Copies at most 126 characters; NULL leaves the name alone.
    void setName(const char* name);
    const char* getName() const { return m_name; }
    /// Bit 0 of `state`.
    void setActive(int state);
    int isActive() const { return static_cast<int>(m_flags & 1u); }

protected:
    char m_name[KL_SCENE_PROCESSOR_NAME_SIZE] = {};
    std::uint32_t m_flags = 1;
};

/// Draws a scene as seen in a planar mirror: the mirror marks the stencil, every object in
/// front of it is drawn reflected inside that mark, then the mirror itself is drawn over it.
/// Without a mirror both hooks do nothing. Nothing it is given is owned.
class KL_API klSceneProcessorMirror : public klSceneProcessor {
public:
    /// Named "klSceneProcessorMirror", no mirror, identity reflection.
    klSceneProcessorMirror();
    ~klSceneProcessorMirror() override;

    /// Stencil mark of the mirror, then the scene's objects hidden or reflected.
    void preprocessScene(klScene* scene) override;
    /// Other mirrors drawn reflected, the mirror drawn over the reflection, the objects restored.
    void postprocessScene(klScene* scene) override;

    /// Marks `mirror` as a mirror and copies `reflection` (NULL keeps the matrix it had); a NULL
    /// mirror is ignored.
    void setMirror(klObject* mirror, const klMatrix4* reflection);
    klObject* getMirror() const { return m_pMirror; }
    /// The other mirror objects, drawn reflected in this one; NULL for none.
    void setOtherMirrorsList(klLinkedList* mirrors) { m_pOtherMirrors = mirrors; }
    /// Objects never drawn in the reflection (no duplicate test).
    void addUnreflectableObject(klObject* object);

    /// 1 when `object` lies on the side of the mirror that its absolute Y axis points to.
    static int _isObjectInFrontOfMirror(klObject* mirror, klObject* object);

private:
    static void _prepareObjectForReflection(klObject* object, void* context);
    static void _restoreObjectAfterReflection(klObject* object, void* context);
    void drawOtherMirrorsReflected();

    klObject* m_pMirror = nullptr;
    klMatrix4 m_reflection;
    klLinkedList* m_pOtherMirrors = nullptr;
    klLinkedList m_unreflectable;
};
