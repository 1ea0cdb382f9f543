#pragma once

#include <kelvane/kl_api.h>

class klObject;
class klTexture;

/// Pairs a mirror object (its reflecting plane is its local XZ plane) with the texture that
/// receives its reflection, for the reflection-texture updates. It owns neither.
class KL_API klMirror {
public:
    klMirror() = default;
    virtual ~klMirror() = default;

    void init(klObject* mirrorObject, klTexture* reflectionTexture)
    {
        m_pMirrorObject = mirrorObject;
        m_pReflectionTexture = reflectionTexture;
    }

    /// NULL for none.
    klObject* m_pMirrorObject = nullptr;
    klTexture* m_pReflectionTexture = nullptr;
};
