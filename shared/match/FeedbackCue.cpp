/*
 * Compares cues field by field and writes them as one line of text.
 */
#include "shared/match/FeedbackCue.h"

#include "shared/match/FeedbackKind.h"
#include "support/Culture.h"
#include "support/Numbers.h"

#include <cmath>

namespace kitmoor {

bool FeedbackCue::operator==(const FeedbackCue& o) const
{
    // NaN differs from itself under ==, so the isnan pair lets a cue with a NaN gain match its
    // copy.
    const bool sameGain = Gain == o.Gain || (std::isnan(Gain) && std::isnan(o.Gain));
    return Kind == o.Kind && Position == o.Position && Local == o.Local && Source == o.Source &&
           SourceId == o.SourceId && sameGain;
}

std::string FeedbackCue::ToString() const
{
    std::string text = "FeedbackCue { Kind = ";
    text += kitmoor::ToString(Kind);
    text += ", Position = ";
    text += Position.ToString();
    text += ", Local = ";
    text += Local ? "True" : "False";
    text += ", Source = ";
    // The pointer is only tested, not followed, so the car need not exist any more.
    text += Source ? "Vehicle" : "";
    text += ", SourceId = ";
    text += SourceId.value_or("");
    text += ", Gain = ";
    text += Numbers::RoundTrip(Gain, Culture::Current());
    text += " }";
    return text;
}

} // namespace kitmoor
