#include "bench/Elapsed.h"
#include "network/WireProtocol.h"
#include "support/Json.h"
#include "support/Text.h"
#include "tests/fixtures/WirePacketWriter.h"

#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace kitmoor;
using bench::Median;
using testing::WirePacketWriter;
using Bytes = WirePacketWriter::Bytes;

constexpr int Players = 1024;
constexpr std::size_t PacketBytes = WireProtocol::MaxPacketBytes;
// The tail length field, right before the tail.
constexpr std::size_t TailLengthBytes = 4;

WirePacketWriter::Vehicle RandomVehicle(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-50.0f, 50.0f);
    WirePacketWriter::Vehicle vehicle;
    vehicle.Ack = random();
    vehicle.Flags = static_cast<std::uint8_t>(random() & 0x3F);
    for (float& value : vehicle.Values) value = unit(random);
    return vehicle;
}

// Events of a busy match, padded with spaces to exactly the given length.
std::string Tail(std::size_t length, std::mt19937& random)
{
    std::string tail = R"({"matchState":{"finished":false,"remaining":91.5,"phase":"combat"},"events":[)";
    for (int i = 0; tail.size() + 400 < length; ++i) {
        JsonPtr event = JsonNode::Object();
        event->Set("type", i % 2 ? "projectile-impact" : "damage");
        event->Set("ownerId", "player-" + std::to_string(random() % Players));
        event->Set("targetId", "player-" + std::to_string(random() % Players));
        event->Set("sourceSeq", static_cast<std::uint32_t>(random() % 100000));
        event->Set("x", static_cast<float>(random() % 1000) / 7.0f).Set("y", 0.5f).Set("z", -3.25f);
        event->Set("amount", static_cast<std::int32_t>(random() % 40));
        if (i) tail += ',';
        tail += JsonWriter::Compact(event.get());
    }
    tail += "]}";
    tail.resize(length, ' ');
    return tail;
}

struct Packet {
    Bytes Data;
    std::size_t TailBytes = 0;
};

// A full snapshot of exactly 5 MiB: 1024 players, 1024 projectiles, the largest tail, and ids long
// enough to fill what is left.
const Packet& FullPacket()
{
    static const Packet packet = [] {
        std::mt19937 random(9);
        WirePacketWriter players;
        for (int i = 0; i < Players; ++i) players.Player("player-" + std::to_string(i), RandomVehicle(random));
        const std::size_t head = 5 + 2 + 7 + 8 + 4 + 2;
        const std::size_t fixedShot = 5 * 2 + 4 + 1 + 9 * 4;
        const std::size_t left = PacketBytes - head - players.Data().size() - 2 - TailLengthBytes - WireProtocol::MaxTailBytes;
        const std::size_t idBytes = left / Players - fixedShot; // per projectile, over its five strings

        WirePacketWriter writer;
        writer.Snapshot(WirePacketWriter::Full, "match-1", 123456.5, 3600).U16(Players).Raw(
            {reinterpret_cast<const char*>(players.Data().data()), players.Data().size()});
        writer.U16(Players);
        for (int i = 0; i < Players; ++i) {
            WirePacketWriter::Projectile shot;
            const std::size_t each = idBytes / 5;
            shot.Id = std::to_string(100000 + i);
            shot.Id.resize(each + idBytes % 5, '0');
            shot.OwnerId = std::string(each, 'o');
            shot.CannonId = std::string(each, 'c');
            shot.ProjectileId = std::string(each, 'p');
            shot.HomingTargetId = std::string(each, 'h');
            shot.SourceSeq = static_cast<std::uint32_t>(i);
            writer.Shot(shot);
        }
        const std::size_t tail = std::min(PacketBytes - writer.Data().size() - TailLengthBytes, WireProtocol::MaxTailBytes);
        writer.Tail(Tail(tail, random));
        return Packet{writer.Take(), tail};
    }();
    return packet;
}

const Bytes& DeltaBasePacket()
{
    static const Bytes packet = [] {
        std::mt19937 random(3);
        WirePacketWriter writer;
        writer.Snapshot(WirePacketWriter::Full, "match-1", 1000.0, 10).U16(Players);
        for (int i = 0; i < Players; ++i) writer.Player("player-" + std::to_string(i), RandomVehicle(random));
        return writer.U16(0).Tail("{}").Take();
    }();
    return packet;
}

const WireProtocol::Snapshot& DeltaBase()
{
    static const WireProtocol::Snapshot base = WireProtocol::ReadSnapshot(DeltaBasePacket(), nullptr);
    return base;
}

const JsonNode& DeltaJsonBase()
{
    static const JsonPtr base = WireProtocol::DecodeSnapshot(DeltaBasePacket(), nullptr);
    return *base;
}

// 1024 partial changes of ack, flags and eight moving fields.
const Packet& DeltaPacket()
{
    static const Packet packet = [] {
        std::mt19937 random(4);
        WirePacketWriter writer;
        writer.Snapshot(WirePacketWriter::Delta, "match-1", 1033.0, 11, 10).U16(0).U16(Players);
        for (int i = 0; i < Players; ++i) {
            WirePacketWriter::Partial partial;
            partial.Ack = random();
            partial.Flags = 1;
            for (int field : {0, 1, 2, 3, 4, 5, 9, 12}) partial.Fields[field] = static_cast<float>(random() % 1000) / 8.0f;
            writer.Changed("player-" + std::to_string(i), partial);
        }
        const std::string_view tail = R"({"events":[],"matchState":{"finished":false}})";
        return Packet{writer.U16(0).Tail(tail).Take(), tail.size()};
    }();
    return packet;
}

// What any decoder has to do with a packet's tail once it holds the bytes: check it as strict
// UTF-8 and parse it.
void ReadTail(std::span<const std::uint8_t> packet, std::size_t tailBytes)
{
    const std::string_view tail(reinterpret_cast<const char*>(packet.data()) + packet.size() - tailBytes, tailBytes);
    benchmark::DoNotOptimize(Text::IsValidUtf8(tail));
    JsonPtr parsed = JsonReader::Parse(tail);
    benchmark::DoNotOptimize(parsed.get());
}

// What any decoder has to do with the bytes: copy them, check the tail and parse it. The goal is
// at least half this throughput. Into fresh memory each time, as a decoder's message is.
void PassOver(const Packet& input)
{
    std::vector<std::uint8_t> copy(input.Data.size());
    std::memcpy(copy.data(), input.Data.data(), input.Data.size());
    ReadTail(copy, input.TailBytes);
}

void PlainPass(benchmark::State& state, const Packet& input)
{
    for (auto _ : state) PassOver(input);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.Data.size()));
}

constexpr std::size_t Page = 4096;
constexpr std::size_t Line = 64;

std::size_t Rounded(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// Whole lines in 16-byte moves, as a decoder's own loop would copy them; not memcpy, whose way the
// C library picks by size and processor: on an AMD EPYC its `rep movsb` runs over ten times slower
// when the copy starts 1 to 31 bytes past its source within a page, so where the heap put the two
// buffers decided the yardstick.
[[gnu::noinline]] void CopyLines(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
#if defined(__x86_64__)
    for (std::size_t at = 0; at < size; at += Line) {
        const auto* in = reinterpret_cast<const __m128i*>(from + at);
        auto* out = reinterpret_cast<__m128i*>(to + at);
        const __m128i a = _mm_load_si128(in), b = _mm_load_si128(in + 1);
        const __m128i c = _mm_load_si128(in + 2), d = _mm_load_si128(in + 3);
        _mm_store_si128(out, a);
        _mm_store_si128(out + 1, b);
        _mm_store_si128(out + 2, c);
        _mm_store_si128(out + 3, d);
    }
#else
    std::memcpy(to, from, size);
#endif
}

// The delta baseline's buffers, at the same places in every process, whatever the heap does: one
// allocation aligned to a page, the base's records and the packet each at the start of a page, and
// the copy of each half a page past the start of another, so no store lands near the offset within
// a page of the loads that follow it.
class BaselineBuffers {
public:
    BaselineBuffers(std::span<const std::uint8_t> records, std::span<const std::uint8_t> packet)
        : recordBytes_(Rounded(records.size(), Line)), packetBytes_(packet.size())
    {
        const std::size_t recordPages = Rounded(recordBytes_, Page) + Page;
        const std::size_t packetPages = Rounded(packetBytes_, Page) + Page;
        memory_.reset(static_cast<std::uint8_t*>(::operator new(2 * (recordPages + packetPages), std::align_val_t{Page})));
        std::memset(memory_.get(), 0, 2 * (recordPages + packetPages));
        recordsFrom_ = memory_.get();
        recordsTo_ = recordsFrom_ + recordPages + Page / 2;
        packetFrom_ = recordsFrom_ + 2 * recordPages;
        packetTo_ = packetFrom_ + packetPages + Page / 2;
        std::memcpy(recordsFrom_, records.data(), records.size());
        std::memcpy(packetFrom_, packet.data(), packet.size());
    }

    // The records, then the packet, each into its copy.
    void Copy()
    {
        CopyLines(recordsTo_, recordsFrom_, recordBytes_);
        CopyLines(packetTo_, packetFrom_, Rounded(packetBytes_, Line));
        benchmark::DoNotOptimize(recordsTo_);
    }
    std::span<const std::uint8_t> PacketCopy() const { return {packetTo_, packetBytes_}; }

private:
    struct Free {
        void operator()(std::uint8_t* memory) const { ::operator delete(memory, std::align_val_t{Page}); }
    };
    std::size_t recordBytes_;
    std::size_t packetBytes_;
    std::unique_ptr<std::uint8_t, Free> memory_;
    std::uint8_t* recordsFrom_;
    std::uint8_t* recordsTo_;
    std::uint8_t* packetFrom_;
    std::uint8_t* packetTo_;
};

// What any delta decoder has to do besides: copy the base's players as fixed records, one block,
// and the packet, then read its tail. The copies go into memory kept from the call before, so the
// yardstick is the copying itself, not what the allocator and the page faults of fresh memory cost
// on the machine at hand.
void DeltaBaseline()
{
    static BaselineBuffers buffers = [] {
        std::vector<WireProtocol::PlayerRecord> records;
        for (std::size_t i = 0; i < DeltaBase().Players.Size(); ++i) records.push_back(DeltaBase().Players.Record(i));
        return BaselineBuffers({reinterpret_cast<const std::uint8_t*>(records.data()), records.size() * sizeof(records[0])},
                               DeltaPacket().Data);
    }();
    buffers.Copy();
    ReadTail(buffers.PacketCopy(), DeltaPacket().TailBytes);
}

void DecodeDelta()
{
    const WireProtocol::Snapshot snapshot = WireProtocol::ReadSnapshot(DeltaPacket().Data, &DeltaBase());
    benchmark::DoNotOptimize(&snapshot);
}

// The store loop a benchmark's argument names, for its run; the wide one only where the processor
// has it ("loop" says which ran: 0 wide, 1 plain).
class StoreLoop {
public:
    explicit StoreLoop(benchmark::State& state) : before_(WireProtocol::CurrentStoreLoop())
    {
        WireProtocol::UseStoreLoop(static_cast<WireProtocol::StoreLoop>(state.range(0)));
        state.counters["loop"] = WireProtocol::CurrentStoreLoop();
    }
    ~StoreLoop() { WireProtocol::UseStoreLoop(before_); }
    StoreLoop(const StoreLoop&) = delete;
    StoreLoop& operator=(const StoreLoop&) = delete;

private:
    WireProtocol::StoreLoop before_;
};

template <typename F>
double Microseconds(F call, int count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) call();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / count;
}

void DecodeFull()
{
    JsonPtr snapshot = WireProtocol::DecodeSnapshot(FullPacket().Data, nullptr);
    benchmark::DoNotOptimize(snapshot.get());
}

// "ratio" is the plain pass's time over the decode's (the goal is at least 0.5), timed in
// alternating rounds as the delta's is.
void BM_DecodeFullSnapshot(benchmark::State& state)
{
    benchmark::DoNotOptimize(FullPacket().Data.data()); // built before the timing
    for (auto _ : state) DecodeFull();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FullPacket().Data.size()));

    constexpr int Rounds = 7;
    std::vector<double> ratio;
    for (int round = 0; round < Rounds; ++round) {
        const double pass = Microseconds([] { PassOver(FullPacket()); }, 1);
        ratio.push_back(pass / Microseconds(DecodeFull, 1));
    }
    state.counters["ratio"] = Median(ratio);
    state.counters["worst_ratio"] = *std::min_element(ratio.begin(), ratio.end());
}

void BM_PlainPassFullSnapshot(benchmark::State& state)
{
    PlainPass(state, FullPacket());
}

// Into records over a base of records. "ratio" is the baseline's time over the decode's (the goal
// is at least 0.5), both timed here in alternating rounds so a loaded machine weighs on both alike.
// The argument is the store loop of partial records: the wide one (where the processor has it)
// and the plain one that processors without AVX-512 take.
void BM_DecodeDeltaOn1024Players(benchmark::State& state)
{
    const StoreLoop loop(state);
    for (auto _ : state) DecodeDelta();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DeltaPacket().Data.size()));

    constexpr int Rounds = 15;
    constexpr int Calls = 40;
    std::vector<double> baseline, decode, ratio;
    for (int round = 0; round < Rounds; ++round) {
        baseline.push_back(Microseconds(DeltaBaseline, Calls));
        decode.push_back(Microseconds(DecodeDelta, Calls));
        ratio.push_back(baseline.back() / decode.back());
    }
    state.counters["baseline_us"] = Median(baseline);
    state.counters["decode_us"] = Median(decode);
    state.counters["ratio"] = Median(ratio);
    state.counters["best_baseline_us"] = *std::min_element(baseline.begin(), baseline.end());
    state.counters["best_decode_us"] = *std::min_element(decode.begin(), decode.end());
}

void BM_PlainPassDelta(benchmark::State& state)
{
    for (auto _ : state) DeltaBaseline();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DeltaPacket().Data.size()));
}

// What a caller that wants the JSON message pays on top.
void BM_DecodeDeltaWithItsJson(benchmark::State& state)
{
    for (auto _ : state) {
        WireProtocol::Snapshot snapshot = WireProtocol::ReadSnapshot(DeltaPacket().Data, &DeltaBase());
        JsonPtr message = snapshot.TakeJson();
        benchmark::DoNotOptimize(message.get());
    }
}

// The JSON decoder over a JSON base, as a kept text snapshot would be.
void BM_DecodeDeltaOverJsonBase(benchmark::State& state)
{
    for (auto _ : state) {
        JsonPtr snapshot = WireProtocol::DecodeSnapshot(DeltaPacket().Data, &DeltaJsonBase());
        benchmark::DoNotOptimize(snapshot.get());
    }
}

BENCHMARK(BM_DecodeFullSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPassFullSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDeltaOn1024Players)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("loop")
    ->Arg(WireProtocol::WideStores)
    ->Arg(WireProtocol::PlainStores);
BENCHMARK(BM_PlainPassDelta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDeltaWithItsJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDeltaOverJsonBase)->Unit(benchmark::kMillisecond);

} // namespace
