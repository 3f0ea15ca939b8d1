#include "platform/standard_output.h"

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/system_error_text.h"
#include "platform/text_format.h"

#include <array>
#include <iostream>
#include <streambuf>

namespace platform {

namespace {

// std::cout's buffer: passes its bytes on with WriteToStandardOutput and keeps the error
// code of the first write that fails. After a failure nothing more is written (the stream
// goes bad), so that the first cause is the one reported.
class TStandardOutputBuffer : public std::streambuf {
public:
    TStandardOutputBuffer() : FReplaced(std::cout.rdbuf(this)) { ResetBuffer(); }
    // Destroyed at exit, after main: what is still buffered (the output before an error
    // that ended the program) is written, and std::cout gets back its own buffer for
    // anything written later during shutdown.
    ~TStandardOutputBuffer() override
    {
        PassOn();
        std::cout.rdbuf(FReplaced);
    }
    TStandardOutputBuffer(const TStandardOutputBuffer&) = delete;
    TStandardOutputBuffer& operator=(const TStandardOutputBuffer&) = delete;

    int FirstFailure() const { return FFailure; }

protected:
    int_type overflow(int_type ch) override
    {
        if (!PassOn())
            return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return PassOn() ? 0 : -1; }

private:
    void ResetBuffer() { setp(FBuffer.data(), FBuffer.data() + FBuffer.size()); }

    // Writes what is buffered and empties the buffer; false once any write has failed.
    bool PassOn()
    {
        const auto count = static_cast<std::size_t>(pptr() - pbase());
        if (FFailure == 0 && count != 0)
            FFailure = WriteToStandardOutput(pbase(), count);
        ResetBuffer();
        return FFailure == 0;
    }

    std::array<char, 64 * 1024> FBuffer{};
    std::streambuf* FReplaced;
    int FFailure = 0;
};

TStandardOutputBuffer& StandardOutputBuffer()
{
    static TStandardOutputBuffer buffer;
    return buffer;
}

} // namespace

void RouteStandardOutput()
{
    StandardOutputBuffer();
    if (StandardOutputIsTerminal())
        std::cout << std::unitbuf;
}

void FinishStandardOutput()
{
    std::cout.flush();
    if (const int failure = StandardOutputBuffer().FirstFailure())
        throw EWriteError(FormatText(SStandardOutputError, SystemErrorText(failure)), TSystemFailure{"", failure});
}

} // namespace platform
