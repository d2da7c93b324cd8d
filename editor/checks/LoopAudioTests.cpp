/*
 * Checks the cropping of WAV recordings in two stages. The first renders generated waves in memory
 * and compares the result with sample values worked out independently. The second uses a catalog
 * in a temporary folder and follows a crop through preview, save, reopening, publication and the
 * composed game catalog, then through links between articles and switches between synth and
 * recording. The two expected renders are made once in Studio and compared byte for byte
 * throughout. All articles share one workspace, so creating or opening one changes which article
 * the next call works on.
 */
#include "editor/checks/LoopAudioTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/article/LoopAudio.h"
#include "editor/checks/LittleEndian.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace kitmoor {

namespace {

constexpr SuiteCheck<IoError> Checked{"AUDIO_LOOP: "};
// A render that should have been refused is a plain error, so the guard expecting invalid data
// lets it through.
constexpr SuiteReject<KitmoorError, InvalidDataError> InvalidFade{"invalid fade accepted"};
constexpr SuiteReject<KitmoorError, InvalidDataError> InvalidRange{"invalid range accepted"};

constexpr std::string_view PassLine =
    "AUDIO_LOOP_PASS: PCM 8/16 mono/stereo, exact samples, crossfade and one-shot fades, padding, invalid ranges, "
    "all eight audio categories, reusable sound modes, preview/save/reopen, original retention, undo/redo, "
    "linked/replaced sources, publication and game consumption.";

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int Frames = 8000;

using Bytes = std::vector<std::uint8_t>;

void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Low byte first, the order WAV files use.
void Put16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// One sample centred on zero: 8-bit samples are stored around 128.
int Sample(const Bytes& wav, const LoopAudio::Pcm& pcm, int frame, int channel)
{
    // For 16-bit stereo a frame takes 4 bytes, so frame 2 of channel 1 starts 2 * 4 + 1 * 16 / 8 =
    // 10 bytes after the data offset.
    const std::size_t at = static_cast<std::size_t>(pcm.Offset) +
                           static_cast<std::size_t>(frame) * static_cast<std::size_t>(pcm.FrameBytes()) +
                           static_cast<std::size_t>(channel * pcm.Bits / 8);
    if (pcm.Bits == 8) return static_cast<int>(wav[at]) - 128;
    // The bytes are joined as unsigned and only then read as signed, so FF FF gives -1 and not
    // 65535.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(wav[at] | (wav[at + 1] << 8)));
}

// Round half to even, as the render mixes.
int Even(double value) { return static_cast<int>(std::nearbyint(value)); }

// Runs each kind of render on one sample format: a plain cut, a crossfaded loop, one-shot fades,
// refused arguments and the waveform peaks. The cut comes first because its size is the reference
// for the faded render.
void Formats(int channels, int bits)
{
    const Bytes wav = LoopAudioTests::Wave(channels, bits, Frames);
    const LoopAudio::Pcm source = LoopAudio::Read(wav);

    const Bytes plain = LoopAudio::Render(wav, 0.125, 0.875, 0, 0, 0);
    const LoopAudio::Pcm cut = LoopAudio::Read(plain);
    LoopAudioTests::Check(cut.Frames == 6000 && cut.Rate == 8000 && cut.Bits == bits && cut.Channels == channels,
                          "PCM format/length changed");
    const std::size_t frameBytes = static_cast<std::size_t>(source.FrameBytes());
    // With neither crossfade nor fades the selection must be a pure copy, so raw bytes are
    // compared from source frame 1000 on.
    const auto first = wav.begin() + source.Offset + static_cast<std::ptrdiff_t>(1000 * frameBytes);
    LoopAudioTests::Check(std::equal(first, first + static_cast<std::ptrdiff_t>(6000 * frameBytes),
                                     plain.begin() + cut.Offset),
                          "selected samples differ");
    // 44 bytes is the smallest PCM header: 12 for RIFF and WAVE, 24 for the format chunk and 8 for
    // the data chunk's head. The source also carries a 12-byte JUNK chunk, which must be gone.
    LoopAudioTests::Check(plain.size() == 44 + 6000 * frameBytes, "metadata not stripped");

    // The 80 frames of crossfade are overlapped, not added: 6000 - 80 leaves 5920.
    const Bytes looped = LoopAudio::Render(wav, 0.125, 0.875, 10, 0, 0);
    const LoopAudio::Pcm loop = LoopAudio::Read(looped);
    LoopAudioTests::Check(loop.Frames == 5920, "crossfade duration");
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 80; ++i) {
            // The weight is taken at the middle of each frame, so it runs from 0.5 / 80 = 0.00625
            // to 79.5 / 80 = 0.99375. The output's last 80 frames blend the end of the selection
            // (from 6920) into its beginning (from 1000). The final frame is therefore almost
            // source frame 1079, and the output starts over at 1080, which makes the repeat
            // continuous.
            const double p = (i + 0.5) / 80;
            const double mixed = Sample(wav, source, 6920 + i, c) * (1 - p) + Sample(wav, source, 1000 + i, c) * p;
            LoopAudioTests::Check(Sample(looped, loop, 5840 + i, c) == Even(mixed), "crossfade channel/sample mismatch");
        }

    const Bytes faded = LoopAudio::Render(wav, 0.125, 0.875, 0, 100, 200);
    const LoopAudio::Pcm fade = LoopAudio::Read(faded);
    LoopAudioTests::Check(fade.Frames == 6000 && faded.size() == plain.size(), "fade changed duration");
    // The probes sit on both sides of each edge: 799 and 800 where the 800-frame fade-in ends,
    // 4399 and 4400 where the 1600-frame fade-out starts, and the first and last frames.
    for (int f : {0, 1, 100, 799, 800, 4399, 4400, 5900, 5998, 5999}) {
        // Dividing by 799 and 1599, one less than the fade lengths, makes the ends exact: gain 0
        // at frame 0, 1 at 799, 1 again at 4400 and 0 at 5999.
        const double gain = f < 800 ? f / 799.0 : f >= 4400 ? (5999 - f) / 1599.0 : 1.0;
        for (int c = 0; c < channels; ++c)
            LoopAudioTests::Check(Sample(faded, fade, f, c) == Even(Sample(wav, source, 1000 + f, c) * gain),
                                  "fade gain or stereo channel incorrect");
    }

    // A negative length, a NaN and two lengths beyond the selection, which lasts 750 ms; 751 is
    // the closest whole millisecond that no longer fits.
    for (const auto& [in, out] : std::array<std::pair<double, double>, 4>{{{-1, 0}, {0, NaN}, {5001, 0}, {0, 751}}})
        InvalidFade([&] { LoopAudio::Render(wav, 0.125, 0.875, 0, in, out); });

    const std::vector<float> peaks = LoopAudio::Peaks(wav, 960);
    // The first channel reaches nearly 0.8 close to the start. In stereo the second runs opposite
    // at 0.5, so an average of both would peak near 0.15 and miss the threshold.
    LoopAudioTests::Check(std::any_of(peaks.begin(), peaks.end(), [](float peak) { return peak > 0.4f; }),
                          "empty waveform");

    struct Range {
        double Start, End, Crossfade;
    };
    // In order: a start before the recording, an end before the start, an end past the recording,
    // a 50 ms crossfade in a 10 ms selection, a NaN, and a 51 ms crossfade. The last would easily
    // fit in the full second, so it must be refused for its own length.
    for (const Range& range : {Range{-0.1, 0.5, 0}, Range{0.9, 0.1, 0}, Range{0, 2.0, 0}, Range{0, 0.01, 50},
                               Range{NaN, 1.0, 0}, Range{0, 1.0, 51}})
        InvalidRange([&] { LoopAudio::Render(wav, range.Start, range.End, range.Crossfade, 0, 0); });
}

void Padding()
{
    // Seven mono 8-bit frames make seven data bytes, an odd count that RIFF pads to an even one.
    // The range 0 to 1 keeps them all although they last under a millisecond, so the bounds are
    // fractions of the recording and not seconds.
    const Bytes odd = LoopAudio::Render(LoopAudioTests::Wave(1, 8, 7), 0, 1, 0, 0, 0);
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(odd[at] | (odd[at + 1] << 8) | (odd[at + 2] << 16) | (odd[at + 3] << 24));
    };
    // The file is 44 + 7 + 1 = 52 bytes. The RIFF size at 4 counts the pad (52 - 8 = 44), while
    // the data size at 40 does not. The length is tested first, so the words are read only from a
    // file long enough to hold them.
    LoopAudioTests::Check(odd.size() == 52 && word(4) == 44 && word(40) == 7, "odd data padding");
}

// Turns a missing member, or a parent that is null or no object, into an exception instead of a
// null to test at each call. The result refers into the parent, which must outlive it.
const JsonNode& Member(const JsonNode* object, std::string_view key)
{
    const JsonNode* member = object && object->IsObject() ? object->Get(key) : nullptr;
    if (!member) throw InvalidDataError("Falta " + std::string(key));
    return *member;
}

// Returns a copy, so it may be applied to an article compiled in the same expression.
std::string FileOf(const JsonNode& sound) { return Member(&sound, "file").GetString(); }

const JsonNode& EntrySound(const NativeArticle& compiled, std::string_view key = "sound")
{
    return Member(compiled.Entry.get(), key);
}

// A folder that cannot be opened counts as 0. Only entries directly inside are counted, which is
// enough to notice a file added between two calls.
std::size_t FileCount(const std::filesystem::path& folder)
{
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

struct Crop {
    // When absent, the crop names the article's own sound as it stands at the time of the edit.
    std::optional<std::string> Source;
    double FadeInMs = 100;
    double FadeOutMs = 200;
    // False leaves the fade members unwritten, so just the range and the crossfade are set.
    bool Fades = true;
    bool Loop = false;
};

// The crop is captured by value, so the change does not depend on the caller's object. The article
// must already have its audio object, and a sound when the crop names no source.
ArticleWorkspace::Change CropEdit(const Crop& crop)
{
    return [crop](NativeArticle& article) {
        JsonNode& audio = *article.Audio;
        audio.Set("loopSource", crop.Source ? *crop.Source : *article.Sound);
        audio.Set("loopStart", 0.125);
        audio.Set("loopEnd", 0.875);
        // The crossfade is stored even when fades are too. Which of them shapes the output depends
        // on the kind, or on "trimLoop", and the checks rely on that choice.
        audio.Set("loopFadeMs", 10.0);
        if (crop.Loop) audio.Set("trimLoop", true);
        if (crop.Fades) {
            audio.Set("trimFadeInMs", crop.FadeInMs);
            // A zero fade-out is left out of the document rather than stored as 0.
            if (crop.FadeOutMs > 0) audio.Set("trimFadeOutMs", crop.FadeOutMs);
        }
    };
}

ArticleWorkspace::Change LinkEdit(std::string key, std::string id)
{
    return [key = std::move(key), id = std::move(id)](NativeArticle& article) {
        if (!article.Links) article.Links = JsonNode::Object();
        article.Links->Set(key, id);
    };
}

ArticleWorkspace::Change SourceEdit(std::string source)
{
    // A crop belongs to the WAV that "loopSource" names. Changing just this name lets the checks
    // make an existing crop current or stale.
    return [source = std::move(source)](NativeArticle& article) { article.Audio->Set("loopSource", source); };
}

std::string AudioText(const NativeArticle& article) { return JsonWriter::Compact(article.Audio.get()); }

// The suite's catalog: the workspace over "catalog" in the temporary folder and its fixture WAV.
struct Studio {
    // Held by reference, so the folder must outlive the studio. It is declared first because
    // Catalog() reads it while the workspace member is being initialised; likewise SourceBytes
    // precedes the two renders made from it.
    const SuiteFolder& Folder;
    std::filesystem::path Source;
    Bytes SourceBytes;
    Bytes Looped;
    Bytes OneShot;
    ArticleWorkspace Workspace;

    explicit Studio(const SuiteFolder& folder)
        : Folder(folder), Source(folder / "source.wav"), SourceBytes(LoopAudioTests::Wave(2, 16, Frames)),
          Looped(LoopAudio::Render(SourceBytes, 0.125, 0.875, 10, 0, 0)),
          OneShot(LoopAudio::Render(SourceBytes, 0.125, 0.875, 0, 100, 200)), Workspace(Catalog())
    {
        Files::WriteAllBytes(Source, SourceBytes);
    }

    std::filesystem::path Catalog() const { return Folder / "catalog"; }
    std::filesystem::path Asset(std::string_view name) const { return Workspace.Store().Catalog().Asset(name); }
    Bytes AssetBytes(std::string_view name) const { return Files::ReadAllBytes(Asset(name)); }
    const NativeArticle& Current() const { return *Workspace.Current(); }

    // Compiles with its assets and saves with the thumbnail fixture; returns the compiled article.
    NativeArticle Save()
    {
        NativeArticle compiled = Workspace.Compile(true);
        Workspace.Save(compiled, ParticleModelTests::Png());
        return compiled;
    }

    // Compiles without saving, then hands out the sound by reference. A caller that needs the
    // bytes after another compile has to copy them.
    const Bytes& Prepared()
    {
        Workspace.Compile(false);
        return Workspace.PreparedSound();
    }

    // Leaves the new sound as the current article, so a caller working on another one has to open
    // that again.
    std::string NewSound()
    {
        Workspace.Create("sound");
        Workspace.ImportSound(Source);
        Save();
        return *Current().Id;
    }
};

// The game's audio manifest files some kinds under the name of the event that plays them; the
// remaining kinds use their own name.
std::string_view GameSound(std::string_view kind)
{
    if (kind == "wheel") return "skid";
    if (kind == "cannon") return "fire";
    if (kind == "projectile") return "travel";
    return kind;
}

// Takes one kind through crop, undo, preview, save, publication and game use, then tests when a
// crop must stop applying. Kinds that repeat are expected to give the crossfaded render, the
// others the faded one-shot, from the same stored settings.
void Category(Studio& studio, std::string_view kind)
{
    ArticleWorkspace& workspace = studio.Workspace;
    const bool repeats = LoopAudio::Repeats(kind);
    const Bytes& expected = repeats ? studio.Looped : studio.OneShot;

    workspace.Create(kind);
    workspace.ImportSound(studio.Source);
    const std::string source = *studio.Current().Sound;
    const std::string original = AudioText(studio.Current());
    workspace.Edit(CropEdit({source}), true);
    workspace.Undo();
    LoopAudioTests::Check(AudioText(studio.Current()) == original, "undo lost original settings");
    // Passing true redoes the crop that was just undone; the rest of the function needs it in
    // place.
    workspace.Undo(true);

    const std::filesystem::path assets = studio.Asset(source).parent_path();
    // Counted before the preview, so a file written by the preview compile would raise the number.
    const std::size_t files = FileCount(assets);
    const Bytes& preview = studio.Prepared();
    LoopAudioTests::Check(FileCount(assets) == files, "preview persisted output");
    LoopAudioTests::Check(preview == expected, "preview differs from output");

    const NativeArticle compiled = studio.Save();
    const std::string id = *studio.Current().Id;
    ArticleWorkspace reopened(studio.Catalog());
    reopened.Open(id);
    const NativeArticle& saved = *reopened.Current();
    const std::string file = FileOf(EntrySound(compiled));
    // The crop goes to a file of its own. The article keeps naming the imported WAV, whose bytes
    // must be unchanged, because later compiles cut from it again.
    LoopAudioTests::Check(file != source && saved.Sound == source && studio.AssetBytes(source) == studio.SourceBytes,
                          "original overwritten");
    LoopAudioTests::Check(studio.AssetBytes(file) == expected && LoopAudio::Number(saved.Audio.get(), "loopFadeMs", 0) == 10,
                          "saved/reopened differs");

    const std::vector<std::string> references = NativeCatalogSync::References(saved);
    const auto listed = [&](const std::string& name) {
        return std::find(references.begin(), references.end(), name) != references.end();
    };
    LoopAudioTests::Check(listed(file) && !listed(source), "publication includes original WAV");
    // In the public document the cropped file takes the place of the original as the article's
    // sound. The crop must no longer apply to it, or a reader would cut the selection a second
    // time.
    const NativeArticle published =
        NativeArticle::Parse(JsonWriter::Compact(NativeCatalogSync::PublicDocument(*saved.Json()).get()));
    LoopAudioTests::Check(published.Sound == file && !LoopAudio::Applies(published, file),
                          "public output will be cropped twice");
    LoopAudioTests::Check(Member(&EntrySound(compiled), "loop").GetBoolean() == repeats,
                          "crop changed runtime repeat policy");

    // A plain sound skips this part. The other kinds are equipped in the default garage and must
    // turn up in the composed audio manifest.
    if (kind != "sound") {
        const GarageCatalog catalog(std::nullopt, studio.Catalog());
        const CatalogData data = catalog.Compose(catalog.Default().With(ArticleKinds::Row(kind), id));
        const JsonNode& sound = Member(&Member(data.AudioManifest.get(), "sounds"), GameSound(kind));
        LoopAudioTests::Check(FileOf(sound) == file && Member(&sound, "loop").GetBoolean() == repeats,
                              "game did not consume cropped WAV: " + std::string(kind));
        LoopAudioTests::Check(Files::ReadAllBytes(data.AudioAssetPath(file)) == expected, "game asset bytes differ");
    }
    LoopAudioTests::Check(studio.Prepared() == expected, "repeated compile crops again");

    // Making the second sound changes the current article, hence the reopening by id before the
    // link is added.
    const std::string linked = studio.NewSound();
    workspace.Open(id);
    workspace.Edit(LinkEdit("sound", linked), true);
    const auto [linkedWave, linkedName] = workspace.AudioSource(studio.Current());
    // The crop still names the article's own WAV, so the linked one has to come through whole.
    LoopAudioTests::Check(studio.Prepared() == linkedWave, "replacement link applied stale crop");
    workspace.Edit(SourceEdit(*linkedName), true);
    // Once the crop names the linked WAV it applies again, and since both sounds were imported
    // from the same recording, the result is the same render.
    LoopAudioTests::Check(studio.Prepared() == expected, "linked audio crop differs");
    workspace.Edit(SourceEdit("different.wav"), true);
    // The comparison is with a full-range render and not with the source bytes, because rendering
    // drops the JUNK chunk and so changes the file even when no sample is cut.
    LoopAudioTests::Check(studio.Prepared() == LoopAudio::Render(studio.SourceBytes, 0, 1, 0, 0, 0),
                          "stale source crop applied");

    workspace.ImportSound(studio.Source);
    const NativeArticle& replaced = studio.Current();
    const bool linkKept = replaced.Links && replaced.Links->IsObject() && replaced.Links->Get("sound");
    LoopAudioTests::Check(!linkKept && !replaced.Audio->Get("loopStart"), "replacement import retained link or crop");
}

// Covers what needs more than one article or mode: a sound prepared once and linked by others,
// then a wheel that moves between synth, its own WAV and a link without losing its crop.
void Reusable(Studio& studio)
{
    ArticleWorkspace& workspace = studio.Workspace;
    workspace.Create("sound");
    workspace.ImportSound(studio.Source);
    // The 5000 ms fade-in is far longer than the 750 ms selection and would be refused in a
    // one-shot. With "trimLoop" set the crossfade is used instead, so the output must equal the
    // looped render.
    workspace.Edit(CropEdit({std::nullopt, 5000, 0, true, true}), true);
    const NativeArticle reusable = studio.Save();
    const std::string reusableId = *studio.Current().Id;
    const std::string reusableAudio = AudioText(studio.Current());
    const std::string reusableFile = FileOf(EntrySound(reusable));
    // Preparing the samples for looping must not make the sound itself repeat: its entry still
    // says false.
    LoopAudioTests::Check(!Member(&EntrySound(reusable), "loop").GetBoolean() &&
                              workspace.PreparedSound() == studio.Looped,
                          "sound preparation changed playback policy or mixed incompatible fades");
    workspace.Open(reusableId);
    LoopAudioTests::Check(LoopAudio::PrepareLoop(studio.Current()), "generic sound mode lost on reopen");

    for (std::string_view kind : {"nitro", "projectile"}) {
        workspace.Create(kind);
        workspace.Edit(LinkEdit("sound", reusableId), true);
        if (kind == "projectile") workspace.Edit(LinkEdit("impactSound", reusableId), true);
        const NativeArticle consumer = workspace.Compile(true);
        const JsonNode& sound = EntrySound(consumer);
        // The consumer has to point at the very file the sound compiled to, while whether it loops
        // still follows the consumer's own kind.
        LoopAudioTests::Check(FileOf(sound) == reusableFile &&
                                  Member(&sound, "loop").GetBoolean() == LoopAudio::Repeats(kind),
                              "reusable crop or consumer policy changed");
        if (kind == "projectile")
            LoopAudioTests::Check(FileOf(EntrySound(consumer, "impactSound")) == reusableFile,
                                  "impact sound lost its prepared WAV");
    }
    // The consumers were compiled but not saved. The stored sound is read back to show that
    // compiling them left its audio settings as they were.
    const std::vector<NativeArticle> stored = workspace.Store().Load(false);
    const auto found = std::find_if(stored.begin(), stored.end(),
                                    [&](const NativeArticle& article) { return article.Id == reusableId; });
    LoopAudioTests::Check(found != stored.end() && AudioText(*found) == reusableAudio,
                          "consumer modified reusable source");

    workspace.Create("wheel");
    workspace.ImportSound(studio.Source);
    workspace.Edit(CropEdit({std::nullopt, 0, 0, false}), true);
    studio.Save();
    const std::string wheelId = *studio.Current().Id;
    const std::string kept = *studio.Current().Sound;
    // A copy, because the compiles below replace the prepared sound and this is the reference for
    // each return to the recording.
    const Bytes recorded = workspace.PreparedSound();

    workspace.UseSynth();
    studio.Save();
    // Reopening after the save shows that both the synth mode and the name of the unused WAV are
    // stored with the article.
    workspace.Open(wheelId);
    const NativeArticle& synth = studio.Current();
    LoopAudioTests::Check(ArticleWorkspace::UsesSynth(synth) && !ArticleWorkspace::UsesRecordedAudio(synth) &&
                              synth.Sound == kept,
                          "synth switch discarded retained WAV or mode");
    LoopAudioTests::Check(studio.Prepared() != recorded, "synth mode still compiled WAV");
    workspace.UseRecordedWave();
    LoopAudioTests::Check(studio.Prepared() == recorded, "return to WAV lost trim");

    // Clears the sound's name but leaves the audio settings, where "loopSource" still names the
    // WAV, so the recording can be found again.
    workspace.Edit([](NativeArticle& article) { article.Sound.reset(); }, true);
    LoopAudioTests::Check(workspace.RetainedWave(studio.Current()) == kept, "legacy cleared WAV not recoverable");
    workspace.UseRecordedWave();
    LoopAudioTests::Check(studio.Prepared() == recorded, "legacy WAV recovery lost crop");

    workspace.UseSynth();
    // Linking a catalog sound is a choice of recorded audio, so it has to end the synth mode
    // without a separate call.
    workspace.LinkSound("sound", reusableId);
    LoopAudioTests::Check(ArticleWorkspace::UsesRecordedAudio(studio.Current()), "catalog link left synth active");
    LoopAudioTests::Check(FileOf(EntrySound(workspace.Compile(true))) == reusableFile,
                          "catalog selector did not compile linked sound");
    // Must drop the link in favour of the wheel's own WAV, with the crop still in force.
    workspace.UseRecordedWave();
    LoopAudioTests::Check(studio.Prepared() == recorded, "return from link lost own WAV");

    workspace.UseSynth();
    workspace.ImportSound(studio.Source);
    LoopAudioTests::Check(!ArticleWorkspace::UsesSynth(studio.Current()) &&
                              ArticleWorkspace::UsesRecordedAudio(studio.Current()),
                          "import left synth mode active");
}

} // namespace

void LoopAudioTests::Check(bool condition, std::string_view label) { Checked(condition, label); }

// Builds a WAV that is valid but awkward: an extra chunk of odd length stands before the format,
// and the data may be odd too. A reader that assumes a fixed 44-byte header would start in the
// wrong place.
std::vector<std::uint8_t> LoopAudioTests::Wave(int channels, int bits, int frames)
{
    const std::uint32_t dataSize = static_cast<std::uint32_t>(channels * frames * bits / 8);
    const std::uint32_t pad = dataSize % 2;
    Bytes wav;
    PutText(wav, "RIFF");
    // The 48 is what follows the size field besides the samples: 4 for WAVE, 12 for the JUNK
    // chunk, 24 for the format chunk and 8 for the data chunk's head.
    LittleEndian::Put(wav, dataSize + pad + 48);
    PutText(wav, "WAVEJUNK");
    LittleEndian::Put(wav, std::uint32_t{3});
    // Three bytes of content and one of padding, which the chunk's size of 3 does not count.
    wav.insert(wav.end(), {1, 2, 3, 0});
    PutText(wav, "fmt ");
    LittleEndian::Put(wav, std::uint32_t{16});
    Put16(wav, 1);
    Put16(wav, static_cast<std::uint16_t>(channels));
    LittleEndian::Put(wav, std::uint32_t{8000});
    LittleEndian::Put(wav, static_cast<std::uint32_t>(8000 * channels * bits / 8));
    Put16(wav, static_cast<std::uint16_t>(channels * bits / 8));
    Put16(wav, static_cast<std::uint16_t>(bits));
    PutText(wav, "data");
    LittleEndian::Put(wav, dataSize);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // The channels differ in both sign and level, so swapped or mixed channels cannot pass
            // the sample checks.
            const double gain = c == 0 ? 0.8 : -0.5;
            // The level falls towards 0.4 of its start, so the two ends of a selection differ and
            // a crossfade has something to blend.
            const double s = std::sin(0.037 * i) * gain * (1 - 0.6 * i / frames);
            if (bits == 8) {
                // Since s stays within 0.8 of zero, the result lies between about 26 and 230 and
                // fits the byte.
                wav.push_back(static_cast<std::uint8_t>(static_cast<int>(s * 127 + 128)));
            } else {
                const auto value = static_cast<std::int16_t>(s * 32767);
                Put16(wav, static_cast<std::uint16_t>(value));
            }
        }
    if (pad != 0) wav.push_back(0);
    return wav;
}

// The renders are tested first, as the catalog checks take two of them as their expected bytes. A
// failure leaves as an exception, so the pass line is reached only when every step has succeeded.
int LoopAudioTests::Run()
{
    for (int channels : {1, 2})
        for (int bits : {8, 16}) Formats(channels, bits);
    Padding();

    // Declared before the studio so that it is destroyed after it, since the studio and its
    // workspace use the folder.
    const SuiteFolder folder("vokra-loop-test-");
    Studio studio(folder);
    for (std::string_view kind :
         {"engine", "wheel", "nitro", "sound", "cannon", "projectile", "explosion", "tombstone"})
        Category(studio, kind);
    Reusable(studio);
    SuiteRun::Pass(PassLine);
    return 0;
}

} // namespace kitmoor
