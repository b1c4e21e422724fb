// A test fixture that owns a folder of its own below the system's temporary folder: made before
// each test, removed with everything in it after. Files written there have names the test
// chooses, and the paths come back as the loaders take them (UTF-8 or UTF-16).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/text.h"

class TemporaryFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // A clock stamp and a counter, so that two fixtures of one run never share a folder.
        static std::atomic<unsigned> made{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder_ = std::filesystem::temp_directory_path() /
                  ("rivurorudo_test_" + std::to_string(stamp) + "_" + std::to_string(++made));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Writes content, byte for byte, to name in the folder.
    std::filesystem::path write(const std::filesystem::path& name, const std::string& content) const
    {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string Utf8(const std::filesystem::path& path)
    {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }
    static OleString Utf16(const std::filesystem::path& path)
    {
        const std::u16string text = path.u16string();
        return OleString(text.begin(), text.end());
    }

    std::filesystem::path folder_;
};
