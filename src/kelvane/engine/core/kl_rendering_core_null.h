#pragma once

#include <kelvane/engine/core/kl_rendering_core.h>

/// The built-in core that accepts every call and draws nothing, so that a host can run the whole
/// kernel without a graphics back end. Making one makes it the current core.
class KL_API klRenderingCoreNULL : public klRenderingCore {
public:
    klRenderingCoreNULL();
    ~klRenderingCoreNULL() override;

    /// Log that the core started or stopped; both return 1.
    int startup() override;
    int shutdown() override;

    void setParam(int index, void* value) override;
    void setParam(const char* name, void* value) override;
    void setParamBool(int index, int value) override;
    void setParamBool(const char* name, int value) override;
    void setParamFloat(int index, float value) override;
    void setParamFloat(const char* name, float value) override;
    void setParamInt(int index, int value) override;
    void setParamInt(const char* name, int value) override;
    void setParamString(int index, const char* value) override;
    void setParamString(const char* name, const char* value) override;
    void setParamVector4(int index, klVector4 value) override;
    void setParamVector4(const char* name, klVector4 value) override;
    klPluginParam* getParam(int index) override;
    klPluginParam* getParam(const char* name) override;
    const char* getParamDescription(int index) override;
    const char* getParamDescription(const char* name) override;
    int getNumParams() override;

#define KL_DECLARE_NULL_OPERATION(result, name, parameters, arguments, nullAnswer)                           \
    result name parameters override;
    KL_RENDERING_CORE_OPERATIONS(KL_DECLARE_NULL_OPERATION)
#undef KL_DECLARE_NULL_OPERATION
};
