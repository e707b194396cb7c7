#include <gtest/gtest.h>

#include "runtime/csvfield.h"

// A field is quoted only when a reader would split or end it there, and a
// quote inside a quoted field is doubled.
TEST(CsvFieldTest, AFieldIsQuotedOnlyWhereAReaderWouldSplitIt)
{
    const struct
    {
        const char* sField;
        const char* sWritten;
    } CASES[] = {
        {"keys.bin", "keys.bin"},
        {"", ""},
        {"dir with spaces/k.bin", "dir with spaces/k.bin"},
        {"a,b.bin", "\"a,b.bin\""},
        {"say \"hi\".bin", "\"say \"\"hi\"\".bin\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"chaves-ordenação.bin", "chaves-ordenação.bin"},
    };
    for (const auto& testCase : CASES)
        EXPECT_EQ(csvField(testCase.sField), testCase.sWritten) << testCase.sField;
}
