// What every codec stream of the engine shares: the progress callback it is given when it
// is made, and calls with itself at the points its codec defines (a full block of output
// for a compressor, each refill of the input for a decompressor).
#pragma once

#include "platform/stream.h"

#include <functional>
#include <utility>

namespace zip {

// Called with the codec stream; its position is then the input consumed (compressing) or
// the bytes delivered (decompressing).
using TCodecProgress = std::function<void(platform::TStream& Sender)>;

class TCodecStream : public platform::TStream {
protected:
    explicit TCodecStream(TCodecProgress progress) : FProgress(std::move(progress)) {}

    void ReportProgress()
    {
        if (FProgress)
            FProgress(*this);
    }

private:
    TCodecProgress FProgress;
};

} // namespace zip
