#pragma once

#include <support/recording_core.h>

#include <kelvane/math/kl_vertex.h>

#include <utility>
#include <vector>

// A recording core that also keeps the two ends of every line it is given. It is not made the
// current core by itself: `klLineCoreScope` does that for the length of a test.
class klLineCore : public klRecordingCoreCalls {
public:
    void _renderLine(const klVertex* start, const klVertex* end) override
    {
        klRecordingCoreCalls::_renderLine(start, end);
        lines.emplace_back(*start, *end);
    }
    std::vector<std::pair<klVertex, klVertex>> lines;
};

class klLineCoreScope {
public:
    explicit klLineCoreScope(klLineCore& core)
        : m_previous(klRenderingCore::m_pInstance)
    {
        klRenderingCore::m_pInstance = &core;
    }
    ~klLineCoreScope() { klRenderingCore::m_pInstance = m_previous; }
    klLineCoreScope(const klLineCoreScope&) = delete;
    klLineCoreScope& operator=(const klLineCoreScope&) = delete;

private:
    klRenderingCore* m_previous;
};
