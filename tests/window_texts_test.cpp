// The texts the window's boxes show: the application title made from the executable's
// name, and the full stop the error box adds.
#include "app/application_title.h"
#include "app/error_box_text.h"

#include <gtest/gtest.h>

namespace {

// Runs two pure text functions over tables of inputs and expected results, printing the input when
// a row fails, so a broken rule points at its own row.
TEST(ApplicationTitleTest, IsTheExecutableNameCutAtTheFirstDotAndLowerCasedAfterItsFirstCharacter)
{
    // The cut falls at the name's first dot, so "PROJETO.Final.exe" gives "Projeto" and ".hidden"
    // gives an empty title.
    const struct {
        const char* Path;
        const char* Title;
    } cases[] = {
        {"/usr/bin/compactador", "compactador"},
        {"C:/Programas/Compactador.exe", "Compactador"},
        {"/opt/PROJETO.Final.exe", "Projeto"},
        {"/opt/ÉLAN", "Élan"},
        {"relative/ÇOMPÃO", "Çompão"},
        {"/opt/.hidden", ""},
    };
    for (const auto& expected : cases)
        EXPECT_EQ(app::ApplicationTitleOf(expected.Path), expected.Title)
            << expected.Path;
}

TEST(ErrorBoxTextTest, AddsAFullStopOnlyAfterACharacterAboveIt)
{
    // The last byte decides: '!', ',' and '-' sort below '.', so they stay bare, while '7' and '?'
    // sort above it and gain one.
    const struct {
        const char* Message;
        const char* Shown;
    } cases[] = {
        {"File name must not be empty", "File name must not be empty."},
        {"Already ends with a full stop.", "Already ends with a full stop."},
        {"Question?", "Question?."},
        {"Ends in a digit 7", "Ends in a digit 7."},
        {"Exclamation!", "Exclamation!"},
        {"Dash -", "Dash -"},
        {"Comma,", "Comma,"},
        {"Ends in ç", "Ends in ç."},
        {"", ""},
    };
    for (const auto& expected : cases)
        EXPECT_EQ(app::ErrorBoxText(expected.Message), expected.Shown)
            << expected.Message;
}

} // namespace
