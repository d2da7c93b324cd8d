#include "network/WireProtocol.h"

#include "network/WireProtocolErrors.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/Text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace kitmoor {

namespace {

[[noreturn]] void Refuse(const char* text) { throw InvalidDataError(text); }

std::string_view AsText(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

[[gnu::always_inline]] inline bool IsAscii(std::string_view text)
{
    const auto word = [&](std::size_t at, std::size_t width) { return WireProtocol::Load(text.data() + at, width); };
    return (WireProtocol::FoldWords(text.size(), word) & 0x8080808080808080u) == 0;
}

[[noreturn]] void NotUtf8() { throw InvalidUtf8Error(); }

// A counted string as a view into the packet. Ids are short and mostly ASCII.
inline std::string_view StringView(WireProtocol::Reader& reader)
{
    const std::string_view text = AsText(reader.Bytes(reader.U16()));
    if (!IsAscii(text) && !Text::IsValidUtf8(text)) NotUtf8();
    return text;
}

// An f32's exponent; all ones in an infinity or a NaN.
constexpr std::uint32_t ExponentBits = 0x7F800000u;

// The value rule over an f32's bits; NaN stands for the null of a nullable value. Kept in
// integer registers: a delta stores the bits as they came.
std::uint32_t NormalBits(std::uint32_t bits, bool nullable)
{
    if ((bits & ExponentBits) != ExponentBits) [[likely]]
        return bits;
    return std::bit_cast<std::uint32_t>(nullable ? std::numeric_limits<float>::quiet_NaN() : 0.0f);
}

float Normal(std::uint32_t bits, bool nullable) { return std::bit_cast<float>(NormalBits(bits, nullable)); }

// A float store, not a byte copy, so the compiler knows it changes no reader or table state.
void StoreNormal(float& to, std::uint32_t bits, bool nullable) { to = std::bit_cast<float>(NormalBits(bits, nullable)); }

// The id of a player object; anything else in a players array has none.
const std::string* IdOf(const JsonNode* player)
{
    if (!player || !player->IsObject()) return nullptr;
    const JsonNode* id = player->Get("id");
    return id && id->IsString() ? &id->GetString() : nullptr;
}

// An object with every member named, each null, indexed once: a copy is filled member by member
// without building its lookup again each time its members outgrow their storage.
template <typename... Names>
JsonPtr Layout(const Names&... names)
{
    JsonPtr object = JsonNode::Object();
    const auto add = [&](const auto& list) {
        for (std::string_view name : list) object->Set(name, nullptr);
    };
    (add(names), ...);
    return object;
}

JsonPtr Projectile(WireProtocol::Reader& reader)
{
    static const JsonPtr layout = Layout(WireProtocol::ProjectileStrings, std::array<std::string_view, 3>{"sourceSeq", "launchGrounded", "guided"},
                                         WireProtocol::ProjectileValues);
    JsonPtr projectile = layout->Clone();
    for (std::string_view name : WireProtocol::ProjectileStrings) projectile->Set(name, WireProtocol::String(reader));
    projectile->Set("sourceSeq", reader.U32());
    const std::uint8_t flags = reader.U8();
    projectile->Set("launchGrounded", (flags & 1) != 0);
    projectile->Set("guided", (flags & 2) != 0);
    for (std::string_view name : WireProtocol::ProjectileValues) WireProtocol::Field(*projectile, name, reader.F32());
    return projectile;
}

JsonPtr Tail(WireProtocol::Reader& reader)
{
    const std::uint32_t length = reader.U32();
    if (length > WireProtocol::MaxTailBytes || length > reader.Remaining()) Refuse("Invalid snapshot tail");
    const std::string_view text = AsText(reader.Bytes(length));
    if (!Text::IsValidUtf8(text)) throw InvalidUtf8Error();
    JsonPtr tail;
    try {
        tail = JsonReader::Parse(text);
    } catch (const InvalidDataError& error) {
        throw JsonSyntaxError(error.what());
    }
    if (!tail || !tail->IsObject()) Refuse("Invalid snapshot JSON");
    return tail;
}

// Reads with no bounds check, over bytes already known to be there.
struct Unchecked {
    const std::uint8_t* At;
    std::span<const std::uint8_t> Bytes(std::size_t count)
    {
        const std::uint8_t* from = At;
        At += count;
        return {from, count};
    }
    std::uint8_t U8() { return *At++; }
    std::uint32_t U32()
    {
        const std::uint32_t value = WireProtocol::Reader::Le32(At);
        At += 4;
        return value;
    }
};

template <typename Bytes, typename Sink>
void PartialFrom(Bytes& bytes, Sink& sink)
{
    const std::uint8_t parts = bytes.U8();
    if (parts & 1) sink.Ack(bytes.U32());
    if (parts & 2) sink.Flags(bytes.U8());
    const std::uint64_t low = bytes.U32();
    const std::uint64_t high = bytes.U32();
    if (high >> (WireProtocol::PlayerFieldCount - 32)) Refuse("Unknown delta field");
    for (std::uint64_t mask = low | (high << 32); mask; mask &= mask - 1)
        sink.Field(static_cast<unsigned>(std::countr_zero(mask)), bytes.U32());
}

// A partial record's parts, handed to the sink in wire order. Most records are read far from the
// end of the packet: one check for the longest record serves all of their reads.
template <typename Sink>
void ReadPartial(WireProtocol::Reader& reader, Sink& sink)
{
    constexpr std::size_t Longest = 1 + 4 + 1 + 8 + 4 * WireProtocol::PlayerFieldCount;
    if (reader.Remaining() < Longest) {
        PartialFrom(reader, sink);
        return;
    }
    Unchecked bytes{reader.Ahead()};
    PartialFrom(bytes, sink);
    reader.Bytes(static_cast<std::size_t>(bytes.At - reader.Ahead()));
}

constexpr std::size_t VehicleBytes = 5 + 4 * WireProtocol::PlayerFieldCount;

// The record is read whole: nothing in it is checked.
WireProtocol::PlayerRecord VehicleAt(const std::uint8_t* bytes)
{
    WireProtocol::PlayerRecord record;
    record.Ack = WireProtocol::Reader::Le32(bytes);
    record.Flags = bytes[4] & 0x3F;
    for (std::size_t field = 0; field < WireProtocol::PlayerFieldCount; ++field)
        StoreNormal(record.Values[field], WireProtocol::Reader::Le32(bytes + 5 + 4 * field),
                    field == WireProtocol::RespawnTimerField);
    return record;
}

WireProtocol::PlayerRecord ReadVehicle(WireProtocol::Reader& reader)
{
    return VehicleAt(reader.Bytes(VehicleBytes).data());
}

// The removed ids of a delta, as views into the packet.
std::vector<std::string_view> ReadRemoved(WireProtocol::Reader& reader)
{
    const int count = WireProtocol::Count(reader);
    std::vector<std::string_view> removed;
    removed.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) removed.push_back(StringView(reader));
    return removed;
}

constexpr std::size_t Missing = std::numeric_limits<std::size_t>::max();

// The changed-player records of a delta over JSON players already copied from the base; records
// have their own loop, PlayerTable::ReadChanges, with the same reading order and failures.
template <typename Store>
void ReadChanges(WireProtocol::Reader& reader, Store& store)
{
    const int changedCount = WireProtocol::Count(reader);
    for (int i = 0; i < changedCount; ++i) {
        const std::string_view id = StringView(reader);
        const bool full = reader.U8() != 0;
        const std::size_t found = store.Find(id);
        if (full) {
            store.Replace(found, id, ReadVehicle(reader));
        } else {
            if (found == Missing) Refuse("Missing delta player base");
            auto sink = store.Patch(found);
            ReadPartial(reader, sink);
        }
    }
    if (store.Size() > WireProtocol::MaxCount) Refuse("Too many players");
}

struct RecordSink {
    WireProtocol::PlayerRecord& Player;
    void Ack(std::uint32_t value) { Player.Ack = value; }
    void Flags(std::uint8_t value) { Player.Flags = value & 0x3F; }
    void Field(std::size_t field, std::uint32_t bits)
    {
        StoreNormal(Player.Values[field], bits, field == WireProtocol::RespawnTimerField);
    }
};

// Longer than any change record after its id: a partial with every field, or a full record.
constexpr std::size_t LongestChange = 1 + std::max<std::size_t>(1 + 4 + 1 + 8 + 4 * WireProtocol::PlayerFieldCount, VehicleBytes);

// Records in 16-byte moves, four a step, not memcpy: on an AMD EPYC its `rep movsb` runs over ten
// times slower when the copy starts just past its source within a page, and where the heap puts a
// table decides that.
void CopyRecords(WireProtocol::PlayerRecord* to, const WireProtocol::PlayerRecord* from, std::size_t count)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static_assert(sizeof(WireProtocol::PlayerRecord) % 16 == 0);
    auto* out = reinterpret_cast<std::uint8_t*>(to);
    const auto* in = reinterpret_cast<const std::uint8_t*>(from);
    const std::size_t size = count * sizeof(WireProtocol::PlayerRecord);
    const auto move = [&](std::size_t at) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
    };
    std::size_t at = 0;
    for (; at + 64 <= size; at += 64) {
        const auto* line = reinterpret_cast<const __m128i*>(in + at);
        const __m128i a = _mm_loadu_si128(line), b = _mm_loadu_si128(line + 1);
        const __m128i c = _mm_loadu_si128(line + 2), d = _mm_loadu_si128(line + 3);
        auto* into = reinterpret_cast<__m128i*>(out + at);
        _mm_storeu_si128(into, a);
        _mm_storeu_si128(into + 1, b);
        _mm_storeu_si128(into + 2, c);
        _mm_storeu_si128(into + 3, d);
    }
    // At most three moves left; not a loop, which the compiler could turn back into memcpy.
    if (at < size) move(at);
    if (at + 16 < size) move(at + 16);
    if (at + 32 < size) move(at + 32);
#else
    std::memcpy(to, from, count * sizeof(WireProtocol::PlayerRecord));
#endif
}

// A partial record near the end of the packet, each read checked.
void Patch(WireProtocol::Reader& reader, WireProtocol::PlayerRecord& record)
{
    RecordSink sink{record};
    PartialFrom(reader, sink);
}

// The place of a mask's lowest set bit, the mask not zero.
[[gnu::always_inline]] inline std::size_t LowestBit(std::uint64_t mask)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // As a full register: the compiler's own count is an int it widens again, and it clears the
    // register first. A processor without tzcnt runs it as bsf, the same for a mask not zero.
    std::uint64_t at;
    asm("tzcnt %1, %0" : "=r"(at) : "r"(mask));
    return at;
#else
    return static_cast<std::size_t>(std::countr_zero(mask));
#endif
}

// The values of a partial record as they came, with no test per value, into the fields of the mask:
// the end of the values, or null when one is not finite, having stored some or all of them.
[[gnu::always_inline]] inline const std::uint8_t* StoreAsTheyCame(float* values, const std::uint8_t* from,
                                                                  std::uint64_t mask)
{
    // The top bit of a value's half ends up set when its exponent is all ones.
    constexpr std::uint64_t Exponents = std::uint64_t{ExponentBits} * 0x100000001u;
    constexpr std::uint64_t Carries = std::uint64_t{0x00800000u} * 0x100000001u;
    std::uint64_t special = 0;
    // Two values a load and a test while two are left: no read past the last one.
    while (mask & (mask - 1)) {
        const std::uint64_t pair =
            WireProtocol::Reader::Le32(from) | std::uint64_t{WireProtocol::Reader::Le32(from + 4)} << 32;
        from += 8;
        special |= (pair & Exponents) + Carries;
        values[LowestBit(mask)] = std::bit_cast<float>(static_cast<std::uint32_t>(pair));
        mask &= mask - 1;
        values[LowestBit(mask)] = std::bit_cast<float>(static_cast<std::uint32_t>(pair >> 32));
        mask &= mask - 1;
    }
    if (mask) {
        const std::uint32_t bits = WireProtocol::Reader::Le32(from);
        from += 4;
        special |= (bits & ExponentBits) + 0x00800000u;
        values[LowestBit(mask)] = std::bit_cast<float>(bits);
    }
    return special & 0x8000000080000000u ? nullptr : from;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Eight fields a step: the packed values expanded each into its field's lane, and a masked store
// writes only the changed fields. Eight, not sixteen: full-width vectors slow the whole core down on
// some of the processors that have them.
__attribute__((target("avx512f,avx512vl,popcnt"))) inline const std::uint8_t*
StoreWide(float* values, const std::uint8_t* from, std::uint64_t mask)
{
    const __m256i exponent = _mm256_set1_epi32(static_cast<int>(ExponentBits));
    for (; mask; mask >>= 8, values += 8) {
        const auto lanes = static_cast<__mmask8>(mask);
        if (!lanes) continue;
        // A count the next record's place waits for: kept to one instruction and an address.
        const auto count = static_cast<std::size_t>(_mm_popcnt_u64(mask & 0xFF));
        const __m256i packed = _mm256_maskz_loadu_epi32(static_cast<__mmask8>((1u << count) - 1), from);
        const __m256i bits = _mm256_maskz_expand_epi32(lanes, packed);
        if (_mm256_mask_cmpeq_epi32_mask(lanes, _mm256_and_si256(bits, exponent), exponent)) return nullptr;
        _mm256_mask_storeu_epi32(values, lanes, bits);
        from += 4 * count;
    }
    return from;
}

const bool WideSupported = [] {
    __builtin_cpu_init(); // it may not have run yet this early
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("popcnt");
}();

// Relaxed: read once a delta, and only tests and benchmarks change it.
std::atomic<bool> Wide{WideSupported};
#else
constexpr bool WideSupported = false;
std::atomic<bool> Wide{false};
#endif

// The plain loop's stores, as the wide loop's are passed: a type, so each loop inlines its own.
struct PlainValueStores {
    [[gnu::always_inline]] const std::uint8_t* operator()(float* values, const std::uint8_t* from, std::uint64_t mask) const
    {
        return StoreAsTheyCame(values, from, mask);
    }
};

// A partial record with all of its bytes there.
template <typename Stores>
[[gnu::always_inline]] inline void Patch(Unchecked& bytes, WireProtocol::PlayerRecord& record, Stores storeValues)
{
    const std::uint8_t parts = bytes.U8();
    if (parts & 1) record.Ack = bytes.U32();
    if (parts & 2) record.Flags = bytes.U8() & 0x3F;
    const std::uint64_t low = bytes.U32();
    const std::uint64_t high = bytes.U32();
    if (high >> (WireProtocol::PlayerFieldCount - 32)) Refuse("Unknown delta field");
    const std::uint64_t mask = low | (high << 32);
    const std::uint8_t* const values = bytes.At;
    bytes.At = storeValues(record.Values.data(), values, mask);
    if (bytes.At) [[likely]]
        return;
    // Rare: all of them again, under the value rule.
    bytes.At = values;
    RecordSink sink{record};
    for (std::uint64_t left = mask; left; left &= left - 1)
        sink.Field(static_cast<std::size_t>(std::countr_zero(left)), bytes.U32());
}

// The common changes: partial records of the players from next on, below stop, in table order and
// with all of their bytes there. The rest, from the first change of another kind, is left unread.
template <typename Key, typename Stores>
[[gnu::always_inline]] inline const std::uint8_t* PatchInOrderWith(const std::uint8_t* at, const std::uint8_t* end,
                                                                  const Key* keys, const char* text,
                                                                  WireProtocol::PlayerRecord* records,
                                                                  std::size_t& next, std::size_t stop, int& left,
                                                                  Stores storeValues)
{
    constexpr std::size_t Longest = 2 + 1 + LongestChange; // besides the id
    const std::size_t last = std::min(stop, next + static_cast<std::size_t>(left));
    std::size_t index = next;
    for (; index < last; ++index) {
        const auto room = static_cast<std::size_t>(end - at);
        if (room < Longest) break;
        const std::size_t idSize = at[0] | (at[1] << 8);
        const Key& key = keys[index];
        if (room - Longest < idSize || !key.First || key.IdSize != idSize ||
            !WireProtocol::SameText(text + key.IdAt, reinterpret_cast<const char*>(at + 2), idSize) ||
            at[2 + idSize] != 0)
            break;
        Unchecked bytes{at + 3 + idSize};
        Patch(bytes, records[index], storeValues);
        at = bytes.At;
    }
    left -= static_cast<int>(index - next);
    next = index;
    return at;
}

// A function of its own, so the few values of its loop stay in registers.
template <typename Key>
[[gnu::noinline]] const std::uint8_t* PatchInOrder(const std::uint8_t* at, const std::uint8_t* end, const Key* keys,
                                                   const char* text, WireProtocol::PlayerRecord* records,
                                                   std::size_t& next, std::size_t stop, int& left, PlainValueStores stores)
{
    return PatchInOrderWith(at, end, keys, text, records, next, stop, left, stores);
}

// Players of a JSON base, which may be any snapshot object a caller kept, also one that came as text.
class JsonStore {
public:
    JsonStore(const JsonNode& basePlayers, std::span<const std::string_view> removedIds)
    {
        const std::unordered_set<std::string_view> removed(removedIds.begin(), removedIds.end());
        // Deep copies of the players that stay: the base is never touched.
        items_.reserve(basePlayers.Count());
        for (const JsonPtr& player : basePlayers.Items()) {
            const std::string* id = IdOf(player.get());
            if (!id || !removed.contains(*id)) items_.push_back(JsonNode::Clone(player.get()));
        }
        for (std::size_t i = 0; i < items_.size(); ++i) Note(items_[i].get(), i);
    }

    // The first player with the id, as a text snapshot's "first whose id equals" would find it.
    std::size_t Find(std::string_view id) const
    {
        const auto found = first_.find(std::string(id));
        return found == first_.end() ? Missing : found->second;
    }
    std::size_t Size() const { return items_.size(); }

    void Replace(std::size_t found, std::string_view id, const WireProtocol::PlayerRecord& record)
    {
        JsonPtr player = WireProtocol::PlayerJson(id, record);
        if (found != Missing) {
            items_[found] = std::move(player);
        } else {
            Note(player.get(), items_.size());
            items_.push_back(std::move(player));
        }
    }

    struct Sink {
        JsonNode& Player;
        void Ack(std::uint32_t value) { Player.Set("ack", value); }
        void Flags(std::uint8_t value) { WireProtocol::Flags(Player, value); }
        void Field(std::size_t field, std::uint32_t bits)
        {
            WireProtocol::Field(Player, WireProtocol::PlayerFields[field], std::bit_cast<float>(bits));
        }
    };
    Sink Patch(std::size_t index) { return Sink{*items_[index]}; }

    JsonPtr Take()
    {
        JsonPtr players = JsonNode::Array();
        for (JsonPtr& player : items_) players->Push(std::move(player));
        return players;
    }

private:
    void Note(const JsonNode* player, std::size_t index)
    {
        if (const std::string* id = IdOf(player)) first_.emplace(*id, index);
    }

    std::vector<JsonPtr> items_;
    std::unordered_map<std::string, std::size_t> first_;
};

JsonPtr JsonDelta(WireProtocol::Reader& reader, const JsonNode* base, const std::string& matchId)
{
    const std::uint32_t baseTick = reader.U32();
    const JsonNode* basePlayers = base && base->IsObject() ? base->Get("players") : nullptr;
    const JsonNode* baseMatch = basePlayers ? base->Get("matchId") : nullptr;
    const JsonNode* baseTickNode = basePlayers ? base->Get("tick") : nullptr;
    if (!basePlayers || !basePlayers->IsArray() || !baseMatch || !baseMatch->IsString() ||
        baseMatch->GetString() != matchId || !baseTickNode || !baseTickNode->IsNumber() ||
        baseTickNode->TryGetUInt32() != baseTick)
        Refuse("Delta base mismatch");
    JsonStore store(*basePlayers, ReadRemoved(reader));
    ReadChanges(reader, store);
    return store.Take();
}

void RecordDelta(WireProtocol::Reader& reader, const WireProtocol::Snapshot* base, WireProtocol::Snapshot& snapshot)
{
    const std::uint32_t baseTick = reader.U32();
    if (!base || base->MatchId != snapshot.MatchId || base->Tick != baseTick) Refuse("Delta base mismatch");
    snapshot.Players.ApplyDelta(base->Players, ReadRemoved(reader), reader);
}

JsonPtr PlayersJson(const WireProtocol::PlayerTable& players)
{
    JsonPtr array = JsonNode::Array();
    for (std::size_t i = 0; i < players.Size(); ++i)
        array->Push(WireProtocol::PlayerJson(players.Id(i), players.Record(i)));
    return array;
}

JsonPtr Message(WireProtocol::Snapshot& snapshot, JsonPtr players)
{
    JsonPtr message = JsonNode::Object();
    message->Set("type", "match:snapshot");
    message->Set("matchId", snapshot.MatchId);
    message->Set("tick", snapshot.Tick);
    message->Set("serverTime", snapshot.ServerTime);
    message->Set("players", std::move(players));
    message->Set("projectiles", std::move(snapshot.Projectiles));
    message->Set("events", std::move(snapshot.Events));
    message->Set("matchState", std::move(snapshot.MatchState));
    return message;
}

// The whole packet in wire order; a delta's players are read by the given reader.
template <typename DeltaReader>
WireProtocol::Snapshot ReadPacket(std::span<const std::uint8_t> packet, DeltaReader&& readDelta)
{
    if (packet.size() > WireProtocol::MaxPacketBytes) Refuse("Packet too large");
    WireProtocol::Reader reader(packet);
    if (reader.U32() != WireProtocol::Magic) Refuse("Unknown binary packet");
    const std::uint8_t kind = reader.U8();
    if (kind != WireProtocol::FullSnapshot && kind != WireProtocol::DeltaSnapshot) Refuse("Not a snapshot");
    WireProtocol::Snapshot snapshot;
    snapshot.MatchId = std::string(StringView(reader));
    snapshot.ServerTime = reader.F64();
    snapshot.Tick = reader.U32();
    if (!std::isfinite(snapshot.ServerTime)) Refuse("Invalid server time");

    if (kind == WireProtocol::FullSnapshot) {
        const int count = WireProtocol::Count(reader);
        for (int i = 0; i < count; ++i) {
            const std::string_view id = StringView(reader);
            snapshot.Players.Append(id, ReadVehicle(reader));
        }
    } else {
        readDelta(reader, snapshot);
    }

    snapshot.Projectiles = JsonNode::Array();
    const int projectileCount = WireProtocol::Count(reader);
    for (int i = 0; i < projectileCount; ++i) snapshot.Projectiles->Push(Projectile(reader));

    JsonPtr tail = Tail(reader);
    if (reader.Remaining() != 0) Refuse("Trailing packet bytes");

    snapshot.Events = tail->Take("events");
    if (!snapshot.Events || !snapshot.Events->IsArray()) snapshot.Events = JsonNode::Array();
    snapshot.MatchState = tail->Take("matchState");
    return snapshot;
}

} // namespace

void WireProtocol::PlayerTable::ApplyDelta(const PlayerTable& base, std::span<const std::string_view> removed,
                                           Reader& reader)
{
    // Most deltas remove nobody: the records are copied as the changes reach them.
    Pending pending;
    if (removed.empty()) {
        ids_ = base.ids_;
        records_.clear();
        records_.reserve(base.Size());
        pending = {base.records_.data(), base.Size()};
    } else {
        KeepFrom(base, removed);
    }
    // Chosen once a delta, not once a record: each loop inlines its own stores.
    if (Wide.load(std::memory_order_relaxed)) ReadChangesWide(reader, pending);
    else ReadChangesWith(reader, pending, PlainValueStores{});
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
struct WideValueStores {
    __attribute__((target("avx512f,avx512vl,popcnt"))) const std::uint8_t* operator()(float* values, const std::uint8_t* from,
                                                                             std::uint64_t mask) const
    {
        return StoreWide(values, from, mask);
    }
};

template <typename Key>
[[gnu::noinline]] __attribute__((target("avx512f,avx512vl,popcnt"))) const std::uint8_t*
PatchInOrder(const std::uint8_t* at, const std::uint8_t* end, const Key* keys, const char* text,
             WireProtocol::PlayerRecord* records, std::size_t& next, std::size_t stop, int& left, WideValueStores stores)
{
    return PatchInOrderWith(at, end, keys, text, records, next, stop, left, stores);
}

// Flattened: the wide stores can inline only into a caller compiled for them.
__attribute__((target("avx512f,avx512vl,popcnt"), flatten)) void WireProtocol::PlayerTable::ReadChangesWide(Reader& reader,
                                                                                                  Pending base)
{
    ReadChangesWith(reader, base, WideValueStores{});
}
#else
void WireProtocol::PlayerTable::ReadChangesWide(Reader& reader, Pending base)
{
    ReadChangesWith(reader, base, PlainValueStores{});
}
#endif

template <typename Stores>
[[gnu::always_inline]] inline void WireProtocol::PlayerTable::ReadChangesWith(Reader& reader, Pending base,
                                                                             Stores storeValues)
{
    const int count = Count(reader);
    const std::uint8_t* at = reader.Ahead();
    const std::uint8_t* const end = at + reader.Remaining();
    PlayerRecord* records = records_.data();
    std::size_t size = base.Records ? base.Size : records_.size();
    std::size_t copied = records_.size();
    // The base's records below the given one, and a block further: those about to change are then
    // in cache.
    const auto copyUpTo = [&](std::size_t upto) {
        constexpr std::size_t Block = 32;
        if (copied == size) return;
        upto = std::min(size, std::max(upto, copied + Block));
        records_.resize(upto);
        CopyRecords(records_.data() + copied, base.Records + copied, upto - copied);
        copied = upto;
    };
    std::size_t next = 0; // where the next change likely is: deltas list players in table order
    const auto change = [&](auto& bytes, std::size_t idSize) {
        const std::string_view id = AsText(bytes.Bytes(idSize));
        std::size_t found = Missing;
        // An id equal to one in the table is text already checked.
        if (next < size && ids_->Keys[next].First && SameId(next, id)) {
            found = next;
        } else {
            if (!IsAscii(id) && !Text::IsValidUtf8(id)) NotUtf8();
            if (const std::optional<std::size_t> slot = Find(id)) found = *slot;
        }
        const bool full = bytes.U8() != 0;
        if (found != Missing) {
            next = found + 1;
            if (found >= copied) copyUpTo(next);
        }
        if (full) {
            const PlayerRecord record = VehicleAt(bytes.Bytes(VehicleBytes).data());
            if (found != Missing) {
                records[found] = record;
            } else {
                copyUpTo(size);
                Append(id, record);
                records = records_.data();
                size = copied = records_.size();
            }
            return;
        }
        if (found == Missing) Refuse("Missing delta player base");
        if constexpr (std::is_same_v<std::decay_t<decltype(bytes)>, Unchecked>) Patch(bytes, records[found], storeValues);
        else Patch(bytes, records[found]);
    };
    for (int left = count; left > 0; --left) {
        // The common changes first, as many as there are in a row.
        while (next < size) {
            if (copied < next + 1) copyUpTo(next + 1);
            at = PatchInOrder(at, end, ids_->Keys.data(), ids_->Text.data(), records, next, copied, left, storeValues);
            if (next < copied || copied == size) break; // stopped at another kind of change
        }
        if (left == 0) break;
        if (end - at < 2) throw EndOfDataError();
        const std::size_t idSize = at[0] | (at[1] << 8);
        at += 2;
        // Most changes are read far from the end: one check for the longest serves all their reads.
        if (static_cast<std::size_t>(end - at) >= idSize + 1 + LongestChange) {
            Unchecked bytes{at};
            change(bytes, idSize);
            at = bytes.At;
        } else {
            Reader rest({at, end});
            change(rest, idSize);
            at = rest.Ahead();
        }
    }
    copyUpTo(size);
    reader.Bytes(static_cast<std::size_t>(at - reader.Ahead()));
    if (size > MaxCount) Refuse("Too many players");
}

int WireProtocol::Count(Reader& reader)
{
    const std::uint16_t count = reader.U16();
    if (count > MaxCount) Refuse("Invalid collection count");
    return count;
}

std::string WireProtocol::String(Reader& reader) { return std::string(StringView(reader)); }

void WireProtocol::Flags(JsonNode& player, std::uint8_t flags)
{
    for (std::size_t bit = 0; bit < PlayerFlags.size(); ++bit) player.Set(PlayerFlags[bit], ((flags >> bit) & 1) != 0);
}

WireProtocol::PlayerRecord WireProtocol::VehicleRecord(Reader& reader) { return ReadVehicle(reader); }

JsonPtr WireProtocol::PlayerJson(std::string_view id, const PlayerRecord& record)
{
    static const JsonPtr layout = Layout(std::array<std::string_view, 2>{"id", "ack"}, PlayerFlags, PlayerFields);
    JsonPtr player = layout->Clone();
    player->Set("id", id);
    player->Set("ack", record.Ack);
    Flags(*player, static_cast<std::uint8_t>(record.Flags));
    for (std::size_t field = 0; field < PlayerFieldCount; ++field)
        Field(*player, PlayerFields[field], record.Values[field]);
    return player;
}

JsonPtr WireProtocol::Vehicle(Reader& reader, std::string id) { return PlayerJson(id, VehicleRecord(reader)); }

void WireProtocol::Field(JsonNode& object, std::string_view name, float value)
{
    const float normal = Normal(std::bit_cast<std::uint32_t>(value), name == "respawnTimer");
    if (std::isnan(normal)) object.Set(name, nullptr);
    else object.Set(name, normal);
}

bool WireProtocol::HasWideStores() { return WideSupported; }

WireProtocol::StoreLoop WireProtocol::CurrentStoreLoop()
{
    return Wide.load(std::memory_order_relaxed) ? WideStores : PlainStores;
}

void WireProtocol::UseStoreLoop(StoreLoop loop)
{
    Wide.store(loop == WideStores && WideSupported, std::memory_order_relaxed);
}

JsonPtr WireProtocol::Snapshot::TakeJson() { return Message(*this, PlayersJson(Players)); }

JsonPtr WireProtocol::DecodeSnapshot(std::span<const std::uint8_t> packet, const JsonNode* base)
{
    JsonPtr deltaPlayers;
    Snapshot snapshot = ReadPacket(packet, [&](Reader& reader, Snapshot& decoded) {
        deltaPlayers = JsonDelta(reader, base, decoded.MatchId);
    });
    return deltaPlayers ? Message(snapshot, std::move(deltaPlayers)) : snapshot.TakeJson();
}

WireProtocol::Snapshot WireProtocol::ReadSnapshot(std::span<const std::uint8_t> packet, const Snapshot* base)
{
    return ReadPacket(packet, [&](Reader& reader, Snapshot& decoded) { RecordDelta(reader, base, decoded); });
}

} // namespace kitmoor
