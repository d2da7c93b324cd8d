#pragma once

#include "support/JsonNode.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The match wire protocol: lenient readers of one member of a JSON object, for the game runtime's
// documents and the match messages, and the codec of the binary packets ("TVS1") that servers not
// in native mode exchange: snapshots in, inputs out. A node given to a reader that is not an
// object is an InvalidOperationError in all of them.
struct WireProtocol {
    // The string member; a missing member or JSON null gives the default. Never converts: any
    // other kind is an InvalidOperationError.
    static std::string S(const JsonNode* node, std::string_view name, std::string_view defaultValue);
    // With no default: nullopt when the member is missing or null.
    static std::optional<std::string> S(const JsonNode* node, std::string_view name, std::nullopt_t);

    // The number member widened to double. Missing, null, objects, arrays and non-finite values
    // give the default; a string or boolean is an InvalidDataError "Expected numeric <name>".
    static double N(const JsonNode* node, std::string_view name, double defaultValue);

    // The boolean member; missing or null reads false; any other kind is an InvalidOperationError.
    static bool B(const JsonNode* node, std::string_view name);

    static constexpr std::size_t MaxPacketBytes = 5 * 1024 * 1024;
    static constexpr std::size_t MaxTailBytes = 4 * 1024 * 1024;
    static constexpr std::size_t MaxInputBytes = 16 * 1024;
    static constexpr std::size_t MaxCount = 1024;
    static constexpr std::size_t MaxStringBytes = 0xFFFF;
    static constexpr std::size_t MaxContacts = 3;
    // "TVS1" read as a little-endian u32.
    static constexpr std::uint32_t Magic = 0x31535654u;

    enum PacketKind : std::uint8_t { FullSnapshot = 1, DeltaSnapshot = 2, ClientInput = 3 };

    // The tables in wire order, which never changes.
    static constexpr std::size_t PlayerFieldCount = 58;
    static const std::array<std::string_view, PlayerFieldCount> PlayerFields;
    static const std::array<std::string_view, 6> PlayerFlags;
    static const std::array<std::string_view, 9> InputAxes;
    static const std::array<std::string_view, 6> InputButtons;
    static const std::array<std::string_view, 5> ProjectileStrings;
    static const std::array<std::string_view, 9> ProjectileValues;

    // The OR of what word(at, width) gives over the words of a short text: 8 bytes at a time, the
    // last word overlapping the one before; below 8 bytes, two overlapping 4-byte words or single
    // bytes. Ids are short, and a delta checks and compares thousands.
    template <typename Word>
    [[gnu::always_inline]] static std::uint64_t FoldWords(std::size_t size, Word word)
    {
        if (size > 16) {
            std::uint64_t any = word(size - 8, 8);
            for (std::size_t at = 0; at + 8 < size; at += 8) any |= word(at, 8);
            return any;
        }
        if (size >= 8) return word(0, 8) | word(size - 8, 8);
        if (size >= 4) return word(0, 4) | word(size - 4, 4);
        if (size == 0) return 0;
        // The first, the middle and the last cover 1 to 3 bytes.
        return word(0, 1) | word(size / 2, 1) | word(size - 1, 1);
    }
    // width bytes of text, little-endian.
    static std::uint64_t Load(const char* text, std::size_t width)
    {
        std::uint64_t value = 0;
        std::memcpy(&value, text, width);
        return value;
    }

    // Whether two short texts of the size are equal.
    [[gnu::always_inline]] static bool SameText(const char* a, const char* b, std::size_t size)
    {
        // Most ids are 8 to 16 bytes: their two words first.
        if (size - 8 <= 8) return ((Load(a, 8) ^ Load(b, 8)) | (Load(a + size - 8, 8) ^ Load(b + size - 8, 8))) == 0;
        return FoldWords(size, [&](std::size_t at, std::size_t width) {
                   return Load(a + at, width) ^ Load(b + at, width);
               }) == 0;
    }

    // Little-endian reads over one byte span, each byte read once; running out of bytes is an
    // EndOfDataError. Inline: a delta makes a dozen reads per player.
    class Reader {
    public:
        explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

        std::uint8_t U8() { return *Take(1); }
        std::uint16_t U16()
        {
            const std::uint8_t* b = Take(2);
            return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        }
        std::uint32_t U32() { return Le32(Take(4)); }
        float F32() { return std::bit_cast<float>(U32()); }
        double F64()
        {
            const std::uint64_t low = U32();
            const std::uint64_t high = U32();
            return std::bit_cast<double>(low | (high << 32));
        }
        // The next count bytes.
        std::span<const std::uint8_t> Bytes(std::size_t count) { return {Take(count), count}; }
        std::size_t Remaining() const { return bytes_.size() - position_; }
        // The next byte, for reading ahead of a bounds check already made.
        const std::uint8_t* Ahead() const { return bytes_.data() + position_; }

        static std::uint32_t Le32(const std::uint8_t* b)
        {
            return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
                   (std::uint32_t{b[3]} << 24);
        }

    private:
        const std::uint8_t* Take(std::size_t count)
        {
            if (count > Remaining()) [[unlikely]]
                OutOfData();
            const std::uint8_t* at = bytes_.data() + position_;
            position_ += count;
            return at;
        }
        [[noreturn]] static void OutOfData();

        std::span<const std::uint8_t> bytes_;
        std::size_t position_ = 0;
    };

    // Little-endian writes into a growing byte array.
    class Writer {
    public:
        void U8(std::uint8_t value) { bytes_.push_back(value); }
        void U16(std::uint16_t value);
        void U32(std::uint32_t value);
        void I16(std::int16_t value) { U16(static_cast<std::uint16_t>(value)); }
        void F32(float value);
        void F64(double value);
        void Bytes(std::string_view bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

        std::size_t Size() const { return bytes_.size(); }
        std::vector<std::uint8_t> Take() { return std::move(bytes_); }

    private:
        std::vector<std::uint8_t> bytes_;
    };

    static constexpr std::size_t RespawnTimerField = 38;

    // One player's vehicle record, its values under the value rule: a "respawnTimer" with no
    // respawn pending is NaN, every other value is finite. A trivial type, so a table of them
    // copies as one block.
    struct PlayerRecord {
        std::uint32_t Ack;
        // Bits 0 to 5; a word, not a byte: a byte store could alias anything, and a delta makes many.
        std::uint32_t Flags;
        std::array<float, PlayerFieldCount> Values;
    };

    // Storage that grows without clearing: a delta sizes its records and copies the base over them
    // with a loop of its own.
    template <typename T>
    struct Uncleared : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = Uncleared<U>;
        };
        template <typename U>
        void construct(U* at) noexcept
        {
            ::new (static_cast<void*>(at)) U;
        }
    };

    // The players of a decoded snapshot in wire order, with their ids. Flat, so a delta copies its
    // base with a few block copies.
    class PlayerTable {
    public:
        std::size_t Size() const { return records_.size(); }
        std::string_view Id(std::size_t index) const
        {
            const Key& key = ids_->Keys[index];
            return {ids_->Text.data() + key.IdAt, key.IdSize};
        }
        const PlayerRecord& Record(std::size_t index) const { return records_[index]; }
        PlayerRecord& Record(std::size_t index) { return records_[index]; }
        // The first player with the id.
        std::optional<std::size_t> Find(std::string_view id) const;
        void Append(std::string_view id, const PlayerRecord& record);
        // The players of the base whose ids are not among the removed, in order, then the
        // changed-player records of a delta over them in wire order; every failure is the one
        // ReadSnapshot gives.
        void ApplyDelta(const PlayerTable& base, std::span<const std::string_view> removed, Reader& reader);

    private:
        // Apart from the records: a delta's lookups read a small dense array, not a line of each
        // record.
        struct Key {
            std::uint32_t IdAt;
            std::uint32_t IdSize;
            bool First; // no player before it has its id
        };
        // Inline also where the compiler would not: a delta compares an id per change.
        [[gnu::always_inline]] bool SameId(std::size_t index, std::string_view id) const
        {
            const Key& key = ids_->Keys[index];
            return key.IdSize == id.size() && SameText(ids_->Text.data() + key.IdAt, id.data(), id.size());
        }
        void KeepFrom(const PlayerTable& base, std::span<const std::string_view> removed);
        // The records of a table whose ids this one shares, still to copy: they are copied a block
        // at a time as the changes reach them, so a change is stored into memory just written.
        struct Pending {
            const PlayerRecord* Records = nullptr;
            std::size_t Size = 0;
        };
        // The changes with the store loop of partial records' values; the wide one is compiled
        // for processors with AVX-512.
        template <typename Stores>
        void ReadChangesWith(Reader& reader, Pending base, Stores storeValues);
        void ReadChangesWide(Reader& reader, Pending base);
        // The slot holding the id, or the free slot where it would go.
        std::size_t Slot(std::string_view id) const;
        void Grow();

        // The ids and their lookup, shared by a table and its copies until one of them adds or
        // drops a player: most deltas change values only, and copy only the records.
        struct Ids {
            std::vector<Key> Keys;
            std::string Text;
            // Open addressing over the first player of each id: index + 1, 0 for a free slot.
            std::vector<std::uint32_t> Slots;
        };
        // The ids as this table's own, to change.
        Ids& OwnIds();

        std::shared_ptr<Ids> ids_; // null while empty
        std::vector<PlayerRecord, Uncleared<PlayerRecord>> records_;
    };

    // A binary snapshot decoded into records, what the next delta applies to. The JSON message is
    // built only when asked for.
    struct Snapshot {
        std::string MatchId;
        std::uint32_t Tick = 0;
        double ServerTime = 0;
        PlayerTable Players;
        JsonPtr Projectiles;
        JsonPtr Events;
        JsonPtr MatchState;

        // The "match:snapshot" object, as DecodeSnapshot gives it. The projectiles, events and
        // match state move into it; the header and the players stay, a base for the next delta.
        JsonPtr TakeJson();
    };

    // A binary snapshot, full or delta, as the JSON object of a text "match:snapshot". A delta
    // applies to the base, the last snapshot decoded for the match, which it never changes, also
    // when it fails; a full snapshot ignores the base. Failures: InvalidDataError with the codec's
    // texts, EndOfDataError, InvalidUtf8Error, JsonSyntaxError (the tail).
    static JsonPtr DecodeSnapshot(std::span<const std::uint8_t> packet, const JsonNode* base);
    // The same decoding into records over a base of records; TakeJson of the result equals what
    // DecodeSnapshot gives over the base's JSON, and every failure is the same.
    static Snapshot ReadSnapshot(std::span<const std::uint8_t> packet, const Snapshot* base);

    // A "match:input" message as a binary input packet. Failures are InvalidDataErrors ("Not an
    // input message", "String too long", "Input exceeds server limit", the number reader's), and
    // the JSON model's InvalidOperationError for a member of the wrong kind.
    static std::vector<std::uint8_t> EncodeInput(const JsonNode* message);

    // A u16 collection count; above 1024 is "Invalid collection count".
    static int Count(Reader& reader);
    // A u16 byte count and that many bytes of strict UTF-8.
    static std::string String(Reader& reader);
    // The six flag booleans of a player object, from bits 0 to 5.
    static void Flags(JsonNode& player, std::uint8_t flags);
    // One vehicle record as a new player object with the given id.
    static JsonPtr Vehicle(Reader& reader, std::string id);
    static PlayerRecord VehicleRecord(Reader& reader);
    // A player object: "id", "ack", the flags, the fields.
    static JsonPtr PlayerJson(std::string_view id, const PlayerRecord& record);
    // One f32 under the value rule: non-finite is 0, except a non-finite "respawnTimer", which is
    // null (no respawn pending).
    static void Field(JsonNode& object, std::string_view name, float value);

    // A delta's partial records are stored eight fields a step where the processor has AVX-512,
    // else two at a time. Plain forces the two-at-a-time loop on any processor, so tests and
    // benchmarks run both; not to be changed while another thread decodes.
    enum StoreLoop : int { WideStores = 0, PlainStores = 1 };
    static bool HasWideStores();
    static StoreLoop CurrentStoreLoop();
    static void UseStoreLoop(StoreLoop loop);
};

} // namespace kitmoor
