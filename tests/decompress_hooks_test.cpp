// The decompression hooks: how a caller supplies the input that Deflate entries are
// inflated from (a decrypting stream, say), and why, while one is set, zlib inflates and
// never a faster backend: the hook's input is what zlib's stream reads.
#include "platform/memory_stream.h"
#include "zip/archive/zip_file.h"
#include "zip/codecs/compression_registry.h"
#include "zip/codecs/inflate_backends.h"
#include "zip/format/zip_exception.h"

#include "support/raw_archive.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zip;
using platform::TBytes;
using platform::TMemoryStream;
using testing_support::ErrorOf;
using testing_support::RandomBytes;
using testing_support::ReadFileBytes;
using testing_support::Utf8Of;

namespace {

constexpr std::uint8_t XOR_KEY = 0x5A;
constexpr std::uint16_t FLAG_ENCRYPTED_BIT = 0x0001;

// The "decryption" of these tests: every byte of the source XORed with a key. Seeks pass to
// the source, so that the Inflate stream can give back what it read beyond its data.
class TXorStream : public platform::TStream {
public:
    explicit TXorStream(platform::TStream& source) : FSource(source) {}

    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        const std::int64_t got = FSource.Read(buffer, count);
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        for (std::int64_t i = 0; i < got; ++i)
            bytes[i] ^= XOR_KEY;
        return got;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override
    {
        return FSource.Seek(offset, origin);
    }

private:
    platform::TStream& FSource;
};

// A Deflate entry whose compressed bytes were XORed and that is marked encrypted.
testing_support::TRawEntry XoredEntry(const std::string& name, const TBytes& content)
{
    testing_support::TRawEntry entry = testing_support::DeflatedEntry(name, content);
    for (std::uint8_t& byte : entry.Data)
        byte ^= XOR_KEY;
    entry.Flag |= FLAG_ENCRYPTED_BIT;
    return entry;
}

struct THookCall {
    std::string Name;
    bool IsEncrypted;
    bool operator==(const THookCall&) const = default;
};

enum class THookSlot { OnCreateDecompressStream, CreateDecompressStreamCallBack };

void SetHook(THookSlot slot, TCreateDecompressStream hook)
{
    if (slot == THookSlot::OnCreateDecompressStream)
        SetOnCreateDecompressStream(std::move(hook));
    else
        SetCreateDecompressStreamCallBack(std::move(hook));
}

// Both slots are process-wide: every case leaves them empty.
class DecompressHooks : public ::testing::Test {
protected:
    void TearDown() override { ClearHooks(); }

    static void ClearHooks()
    {
        SetOnCreateDecompressStream(nullptr);
        SetCreateDecompressStreamCallBack(nullptr);
    }

    // A hook that decrypts encrypted entries and leaves the others to the archive stream,
    // noting each call.
    TCreateDecompressStream DecryptingHook(std::vector<THookCall>& calls)
    {
        return [&calls](platform::TStream& InStream, const TZipFile&, const TZipHeader& Item,
                        bool IsEncrypted) -> std::unique_ptr<platform::TStream> {
            calls.push_back({std::string(Item.FileName.begin(), Item.FileName.end()), IsEncrypted});
            if (!IsEncrypted)
                return nullptr;
            return std::make_unique<TXorStream>(InStream);
        };
    }

    testing_support::TTempDir Dir;
};

TEST_F(DecompressHooks, WithoutAHookAnEncryptedDeflateEntryIsRefused)
{
    TMemoryStream archive(testing_support::BuildArchive({XoredEntry("secret.txt", RandomBytes(1000, 1))}));
    TZipFile zip;
    zip.Open(archive, zmRead);
    EXPECT_FALSE(HasDecompressHook());
    EXPECT_EQ(ErrorOf([&] { zip.ExtractAll(Utf8Of(Dir.Path())); }),
              platform::FormatText(ZipMessageText(TZipMessage::SZipEntryEncrypted), "secret.txt"));
}

TEST_F(DecompressHooks, EitherSlotSuppliesTheDecryptingInputAndNullLeavesTheArchiveStream)
{
    const TBytes secret = RandomBytes(300000, 2);
    const TBytes plain = testing_support::BytesOf("plain text, inflated from the archive stream itself");
    const TBytes archiveBytes = testing_support::BuildArchive(
        {XoredEntry("secret.txt", secret), testing_support::DeflatedEntry("plain.txt", plain)});
    for (const THookSlot slot : {THookSlot::OnCreateDecompressStream, THookSlot::CreateDecompressStreamCallBack}) {
        SCOPED_TRACE(slot == THookSlot::OnCreateDecompressStream ? "event" : "callback");
        std::vector<THookCall> calls;
        SetHook(slot, DecryptingHook(calls));
        TMemoryStream archive(archiveBytes);
        TZipFile zip;
        zip.Open(archive, zmRead);
        const testing_support::TTempDir target;
        zip.ExtractAll(Utf8Of(target.Path()));
        EXPECT_EQ(ReadFileBytes(target / "secret.txt"), secret);
        EXPECT_EQ(ReadFileBytes(target / "plain.txt"), plain);
        EXPECT_EQ(calls, (std::vector<THookCall>{{"secret.txt", true}, {"plain.txt", false}}));
        ClearHooks();
    }
}

TEST_F(DecompressHooks, TheEventIsAskedBeforeTheCallbackAndOnlyForDeflate)
{
    std::vector<THookCall> eventCalls;
    std::vector<THookCall> callbackCalls;
    SetOnCreateDecompressStream(DecryptingHook(eventCalls));
    SetCreateDecompressStreamCallBack(DecryptingHook(callbackCalls));
    testing_support::TRawEntry encryptedStored = testing_support::StoredEntry("stored.txt", "stored");
    encryptedStored.Flag |= FLAG_ENCRYPTED_BIT;
    TMemoryStream archive(testing_support::BuildArchive(
        {XoredEntry("secret.txt", testing_support::BytesOf("secret")), testing_support::StoredEntry("open.txt", "open"),
         encryptedStored}));
    TZipFile zip;
    zip.Open(archive, zmRead);
    const std::string target = Utf8Of(Dir.Path());
    zip.Extract(0, target);
    zip.Extract(1, target);
    EXPECT_EQ(testing_support::ReadFileText(Dir / "secret.txt"), "secret");
    EXPECT_EQ(testing_support::ReadFileText(Dir / "open.txt"), "open");
    EXPECT_EQ(eventCalls, (std::vector<THookCall>{{"secret.txt", true}}));
    EXPECT_TRUE(callbackCalls.empty());
    // The hooks feed Inflate only: another method's encrypted entry stays refused.
    EXPECT_EQ(ErrorOf([&] { zip.Extract(2, target); }),
              platform::FormatText(ZipMessageText(TZipMessage::SZipEntryEncrypted), "stored.txt"));
}

// The progress positions of reading a Deflate entry whole, in reads of 1 MiB, through
// zip.Read; and those of one Inflate backend reading the same compressed bytes the same way,
// told the sizes of the entry's header.
std::vector<std::int64_t> ProgressOfReading(TZipFile& zip, std::vector<std::int64_t>& positions)
{
    positions.clear();
    TZipHeader local;
    const auto data = zip.Read(0, local);
    TBytes buffer(1 << 20);
    while (data->Read(buffer.data(), static_cast<std::int64_t>(buffer.size())) > 0) {
    }
    return positions;
}

std::vector<std::int64_t> ProgressOfBackend(const testing_support::TRawEntry& entry, TInflateBackend backend)
{
    std::vector<std::int64_t> positions;
    TMemoryStream source(entry.Data);
    const auto inflater = MakeInflateStream(
        source, [&positions](platform::TStream& sender) { positions.push_back(sender.Position()); }, backend,
        TInflateSizes{entry.CompressedSize, entry.UncompressedSize});
    TBytes buffer(1 << 20);
    while (inflater->Read(buffer.data(), static_cast<std::int64_t>(buffer.size())) > 0) {
    }
    return positions;
}

// The backends read their input in blocks of different sizes, so the refills that progress
// reports tell which one inflated the entry.
TEST_F(DecompressHooks, WhileAHookIsSetZlibInflatesInsteadOfTheFasterBackend)
{
    const testing_support::TRawEntry entry = testing_support::DeflatedEntry("big.bin", RandomBytes(1500000, 3));
    TMemoryStream archive(testing_support::BuildArchive({entry}));
    TZipFile zip;
    std::vector<std::int64_t> positions;
    zip.SetOnProgress([&positions](TZipFile&, const std::string&, const TZipHeader&, std::int64_t position) {
        positions.push_back(position);
    });
    zip.Open(archive, zmRead);
    const auto zlibPositions = ProgressOfBackend(entry, TInflateBackend::ibZlib);
    const auto defaultPositions = ProgressOfBackend(entry, DefaultInflateBackend());
    if (DefaultInflateBackend() != TInflateBackend::ibZlib) {
        ASSERT_NE(zlibPositions, defaultPositions) << "the backends cannot be told apart";
    }

    EXPECT_EQ(ProgressOfReading(zip, positions), defaultPositions) << "no hook: the fastest backend";
    int calls = 0;
    for (const THookSlot slot : {THookSlot::OnCreateDecompressStream, THookSlot::CreateDecompressStreamCallBack}) {
        SetHook(slot, [&calls](platform::TStream&, const TZipFile&, const TZipHeader&, bool) {
            ++calls;
            return std::unique_ptr<platform::TStream>();
        });
        EXPECT_EQ(ProgressOfReading(zip, positions), zlibPositions) << "a hook returning null: zlib";
        ClearHooks();
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ProgressOfReading(zip, positions), defaultPositions) << "hooks cleared: the fastest backend again";
}

} // namespace
