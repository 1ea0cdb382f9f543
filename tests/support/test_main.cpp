#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The kernel writes its log and profiling files into the current folder, so every test
// process works inside a fresh temporary folder of its own and removes it at the end.
class TemporaryWorkingFolder {
public:
    TemporaryWorkingFolder()
    {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "kelvane-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        m_folder = pattern;
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
    }

    ~TemporaryWorkingFolder()
    {
        if (m_folder.empty())
            return;
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }

    TemporaryWorkingFolder(const TemporaryWorkingFolder&) = delete;
    TemporaryWorkingFolder& operator=(const TemporaryWorkingFolder&) = delete;

    bool ok() const { return !m_folder.empty(); }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const TemporaryWorkingFolder folder;
    if (!folder.ok())
        return 2;
    return RUN_ALL_TESTS();
}
