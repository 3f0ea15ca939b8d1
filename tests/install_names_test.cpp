// The names an install gives its own files: a token that no entry name holds, in any case,
// and names beside a target that stay within a file name's length and tell apart targets
// whose names share their first bytes.
#include "commands/install_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using commands::TInstallNames;

TEST(InstallNames, TheTokenIsOneThatNoEntryNameHoldsInAnyCase)
{
    const std::vector<std::uint64_t> draws = {0xABCDEF0123456789, 0x1111222233334444, 0x0000000000000abc};
    std::size_t next = 0;
    const std::vector<std::string> names = {"dir/.x.ABCDEF0123456789-0.part", "1111222233334444", "plain.txt"};
    const std::string token = TInstallNames::ChooseToken(names, [&] { return draws.at(next++); });
    EXPECT_EQ(token, "0000000000000abc");
    EXPECT_TRUE(TInstallNames::IsToken(token));
    EXPECT_FALSE(TInstallNames::IsToken("0000000000000ABC"));
    EXPECT_FALSE(TInstallNames::IsToken("000000000000abc"));
}

TEST(InstallNames, NamesBesideATargetHoldTheTokenAndTheNumber)
{
    const TInstallNames names("0123456789abcdef");
    EXPECT_EQ(names.Staged("app/bin/program.exe", 7), ".program.exe.0123456789abcdef-7.part");
    EXPECT_EQ(names.Aside("program.exe", 7), ".program.exe.0123456789abcdef-7.old");
}

TEST(InstallNames, ALongTargetNameIsCutWithoutSplittingACharacter)
{
    const TInstallNames names("0123456789abcdef");
    // 199 ASCII bytes, then "é" (two bytes) across the 200-byte cut, then more.
    const std::string longName = std::string(199, 'a') + "\xC3\xA9" + std::string(100, 'b');
    const std::string first = names.Staged(longName, 1);
    const std::string second = names.Staged(longName + "c", 2);
    EXPECT_EQ(first, "." + std::string(199, 'a') + ".0123456789abcdef-1.part");
    EXPECT_NE(first, second);
    EXPECT_LE(second.size(), 255u);
}

} // namespace
