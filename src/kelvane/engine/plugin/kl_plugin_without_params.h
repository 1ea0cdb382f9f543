/*
 * Gives a concrete plug-in do-nothing overrides of the parameter operations, leaving it just the
 * rest of `Interface` to write. Setters discard their arguments, and since the count is 0, a host
 * that loops over the parameters makes no lookups.
 */
#pragma once

#include <kelvane/engine/plugin/kl_plugin.h>

/// A plug-in of `Interface` that has no parameters: the parameter operations every plug-in must
/// offer, setting nothing and finding nothing.
template <class Interface> class klPluginWithoutParams : public Interface {
public:
    // `Interface` must declare each of these as a virtual function with the same signature, or
    // `override` stops the build.
    void setParam(int, void*) override { }
    void setParam(const char*, void*) override { }
    void setParamBool(int, int) override { }
    void setParamBool(const char*, int) override { }
    void setParamFloat(int, float) override { }
    void setParamFloat(const char*, float) override { }
    void setParamInt(int, int) override { }
    void setParamInt(const char*, int) override { }
    void setParamString(int, const char*) override { }
    void setParamString(const char*, const char*) override { }
    void setParamVector4(int, klVector4) override { }
    void setParamVector4(const char*, klVector4) override { }
    klPluginParam* getParam(int) override { return nullptr; }
    klPluginParam* getParam(const char*) override { return nullptr; }
    const char* getParamDescription(int) override { return nullptr; }
    const char* getParamDescription(const char*) override { return nullptr; }
    int getNumParams() override { return 0; }
};
