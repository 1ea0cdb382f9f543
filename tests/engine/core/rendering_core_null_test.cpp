/*
 * Checks the NULL rendering core from outside: its plug-in identity, how it registers as the
 * current core, and what its operations answer and log. The operation list macro is expanded into
 * one call per operation, made with value-initialised arguments; callWithZeros() makes the call
 * and shown() turns the result into text, so answers of different types fit one table of expected
 * strings. The instance pointer is shared by the tests, so a core must be gone before a test that
 * expects none.
 */
#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core_null.h>

#include <support/debug_log.h>
#include <support/file_text.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// What one operation gave when called with zero and NULL arguments, as text: "void", a number,
// a quoted string or "NULL".
template <class R> std::string shown(R value)
{
    // This check must come before the general pointer one, or strings would be reduced to "a
    // pointer" and their text could not be compared.
    if constexpr (std::is_same_v<R, const char*>)
        return value == nullptr ? "NULL" : std::string(1, '"').append(value).append(1, '"');
    else if constexpr (std::is_pointer_v<R>)
        return value == nullptr ? "NULL" : "a pointer";
    else if constexpr (std::is_floating_point_v<R>)
        return std::to_string(static_cast<double>(value));
    else
        return std::to_string(static_cast<long long>(value));
}

// Arguments {} value-initialises each parameter type: 0 for numbers, NULL for pointers. Integer
// results are widened before printing, so an unsigned 32-bit 4294967295 keeps that text, while an
// int of -1 would read "-1".
template <class R, class... Arguments>
std::string callWithZeros(klRenderingCore& core, R (klRenderingCore::*operation)(Arguments...))
{
    if constexpr (std::is_void_v<R>) {
        (core.*operation)(Arguments {}...);
        return "void";
    } else {
        return shown((core.*operation)(Arguments {}...));
    }
}

struct Answer {
    std::string name;
    std::string answer;
};

// Every operation of the list, called through the interface (so through the virtual slots).
std::vector<Answer> everyAnswer(klRenderingCore& core)
{
    std::vector<Answer> answers;
// The cast picks one overload by its exact signature, so an overloaded name gives one entry per
// signature, with the same text in name.
#define KL_CALL_OPERATION(result, name, parameters, arguments, nullAnswer)                                   \
    answers.push_back({#name,                                                                                \
        callWithZeros(core, static_cast<result(klRenderingCore::*) parameters>(&klRenderingCore::name))});
    KL_RENDERING_CORE_OPERATIONS(KL_CALL_OPERATION)
#undef KL_CALL_OPERATION
    return answers;
}

} // namespace

TEST(RenderingCoreNull, StatesItsIdentityAsAPlugin)
{
    klRenderingCoreNULL core;
    EXPECT_EQ(core.getType(), KL_PLUGIN_TYPE_RENDERING_CORE);
    EXPECT_STREQ(core.getName(), "klPluginRenderingCoreNULL");
    EXPECT_STREQ(core.getDescription(), "Kelvane NULL Rendering Core Plugin");
    EXPECT_EQ(core.getMajorVersion(), 1);
    EXPECT_EQ(core.getMinorVersion(), 0);
    EXPECT_EQ(core.getPatchVersion(), 0);
    EXPECT_GT(std::strlen(core.getAuthor()), 0u);
    EXPECT_THAT(core.getBuildDate(),
        testing::MatchesRegex("BUILD_DATE: \\[[A-Z][a-z][a-z] [ 0-9][0-9] [0-9]{4}\\] - "
                              "BUILD_TIME: \\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\]"));
}

TEST(RenderingCoreNull, ConstructionMakesItTheCurrentCoreAndDestructionLeavesNone)
{
    // The instance pointer is static and outlives a test, so a core left alive by an earlier one
    // would spoil the checks below.
    ASSERT_EQ(klRenderingCore::getInstance(), nullptr);
    auto first = std::make_unique<klRenderingCoreNULL>();
    EXPECT_EQ(klRenderingCore::getInstance(), first.get());
    EXPECT_EQ(klRenderingCore::m_pInstance, first.get());

    // The one made last is current; destroying one that is not current leaves the current one.
    auto second = std::make_unique<klRenderingCoreNULL>();
    EXPECT_EQ(klRenderingCore::getInstance(), second.get());
    first.reset();
    EXPECT_EQ(klRenderingCore::getInstance(), second.get());

    // This global is separate from the instance pointer and is set by hand here; destroying the
    // core it points to must clear both.
    g_pRenderingCore = second.get();
    second.reset();
    EXPECT_EQ(klRenderingCore::getInstance(), nullptr);
    EXPECT_EQ(g_pRenderingCore, nullptr);
}

TEST(RenderingCoreNull, HasNoParameters)
{
    klRenderingCoreNULL core;
    float value = 1.0f;
    // Each setter is tried by index and by name; the getters afterwards still find nothing, so no
    // value was kept.
    core.setParam(0, &value);
    core.setParam("x", &value);
    core.setParamBool(0, 1);
    core.setParamBool("x", 1);
    core.setParamFloat(0, 1.0f);
    core.setParamFloat("x", 1.0f);
    core.setParamInt(0, 1);
    core.setParamInt("x", 1);
    core.setParamString(0, "a");
    core.setParamString("x", "a");
    core.setParamVector4(0, klVector4());
    core.setParamVector4("x", klVector4());
    EXPECT_EQ(core.getParam(0), nullptr);
    EXPECT_EQ(core.getParam("x"), nullptr);
    EXPECT_EQ(core.getParamDescription(0), nullptr);
    EXPECT_EQ(core.getParamDescription("x"), nullptr);
    EXPECT_EQ(core.getNumParams(), 0);
}

TEST(RenderingCoreNull, AcceptsEveryOperationAndGivesItsFixedAnswers)
{
    // Only these answer something other than nothing, 0 or NULL.
    const std::map<std::string, std::string> special = {
        {"_isEnabled", "1"},
        {"_createVertexBuffer", "1"},
        {"_createIndexBuffer", "1"},
        {"WRC_create", "1"},
        {"_createFont", "4294967295"},
        {"_getPointSpriteMaxSize", std::to_string(1.0)},
        {"_getVendorString", "\"Kelvane NULL RC\""},
        {"_getRendererString", "\"Kelvane NULL RC.\""},
        {"_getAPIVersionString", "\"Kelvane NULL RC.\""},
    };
    klRenderingCoreNULL core;
    // Overloads count separately: 227 - 20 + 1 = 208 entries.
    const std::vector<Answer> answers = everyAnswer(core);
    // Slots 20 to 227 are the core's own.
    EXPECT_EQ(answers.size(), 208u);
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        const auto found = special.find(name);
        if (found != special.end())
            EXPECT_EQ(answer, found->second);
        else
            EXPECT_THAT(answer, testing::AnyOf("void", "0", "NULL", std::to_string(0.0)));
    }
    // The loop above looks up only names that occur, so a special entry whose operation is absent
    // from the list would pass unnoticed without this.
    for (const auto& entry : special)
        EXPECT_TRUE(std::any_of(answers.begin(), answers.end(), [&](const Answer& a) {
            return a.name == entry.first;
        })) << entry.first;
}

TEST(RenderingCoreNull, ReportsEveryStateEnabled)
{
    klRenderingCoreNULL core;
    core._disable(KL_RENDER_STATE_LIGHTING);
    // Runs from -1 up to and including KL_RENDER_STATE_COUNT, so ids just outside the range are
    // answered 1 too, as is the state disabled above.
    for (int state = -1; state <= KL_RENDER_STATE_COUNT; ++state)
        EXPECT_EQ(core._isEnabled(state), 1) << state;
}

// The shutdown line stands once: from shutdown(), or from the destructor of a core never shut down.
TEST(RenderingCoreNull, LogsStartAndShutdownOnceToTheFileOnly)
{
    klTestLog::startWithEveryLevel();
    testing::internal::CaptureStderr();
    {
        // The block ends the core's life before the log is read. Its destructor runs after
        // shutdown() and adds no line.
        klRenderingCoreNULL core;
        EXPECT_EQ(core.startup(), 1);
        EXPECT_EQ(core.shutdown(), 1);
    }
    {
        // Construction and destruction alone give the third line expected below.
        const klRenderingCoreNULL neverStarted;
    }
    const std::string debugger = testing::internal::GetCapturedStderr();
    EXPECT_EQ(maskLogTimes(klTestLog::text()),
        "<->[NORMAL]#TIME#Kelvane NULL Rendering Core is started up.#\n"
        "<->[NORMAL]#TIME#Kelvane NULL Rendering Core is shutted down.#\n"
        "<->[NORMAL]#TIME#Kelvane NULL Rendering Core is shutted down.#\n");
    EXPECT_EQ(debugger.find("Kelvane NULL Rendering Core"), std::string::npos) << debugger;
}
