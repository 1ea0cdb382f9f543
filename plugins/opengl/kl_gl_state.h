#pragma once

#include <epoxy/gl.h>

#include <cstdint>

/// The driver state that the core last sent, so that a call which would set what the driver
/// has already is never made. Every part of the core goes through it for switches, texture
/// units, bindings and the current program; after anything changes the driver's state behind
/// its back (a new context made current), `forget()` makes the next call of each kind go
/// through.
class klGLStateCache {
public:
    /// Forgets what was sent: the next call of each kind reaches the driver.
    void forget();
    /// Grows by one at every `forget()`, so that state kept elsewhere (the meshes' vertex
    /// arrays) knows when the driver's may differ from what it last sent.
    std::uint32_t generation() const { return m_generation; }

    /// glEnable or glDisable of `capability`, when it is not in that state already.
    void setCapability(GLenum capability, bool on);

    /// glActiveTexture(GL_TEXTURE0 + unit), when another unit is active.
    void activeTexture(int unit);
    /// Binds `texture` to `target` on `unit` (making it the active unit), when it is not bound.
    void bindTexture(int unit, GLenum target, GLuint texture);
    /// The texture last bound to `target` on `unit` through the cache, or 0.
    GLuint boundTexture(int unit, GLenum target) const;

    /// glUseProgram, when another program is in use.
    void useProgram(GLuint program);
    GLuint currentProgram() const { return m_program; }

    /// glBindBuffer, when another buffer is bound there.
    void bindBuffer(GLenum target, GLuint buffer);

    static constexpr int kMaxUnits = 8;

private:
    static int capabilitySlot(GLenum capability);

    // Per capability: 0 unknown, 1 off, 2 on.
    std::uint8_t m_capabilities[64] = {};
    int m_activeUnit = -1;
    GLuint m_texture2D[kMaxUnits] = {};
    GLuint m_textureCube[kMaxUnits] = {};
    bool m_bindingsKnown = false;
    GLuint m_program = 0;
    bool m_programKnown = false;
    GLuint m_arrayBuffer = 0;
    GLuint m_elementBuffer = 0;
    bool m_buffersKnown = false;
    std::uint32_t m_generation = 0;
};
