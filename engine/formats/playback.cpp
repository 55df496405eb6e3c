// The profile a load gives its song, and the behaviour switches derived from it.
#include "formats/playback.h"

namespace tessel {
namespace {

// What the tracker profile plays alike for every format. Speed 0 is no change
// in every format's tracker (both reference players agree, MOD and XM included).
// Ticks last whole frames, their fraction dropped, as the reference players time
// every format but FAR (a MOD at tempo 128 drifted 8 ms in 20 s carrying it on).
constexpr Behaviours TRACKER_COMMON = PLAY_FINE_PITCH | PLAY_JUMP_PAST_END |
                                    PLAY_WIDE_SPEED | PLAY_SPEED_ZERO_IGNORED |
                                    PLAY_NOTE_CUT_ON_TICK | PLAY_TRACKER_WAVES |
                                    PLAY_LOOP_IN_ORDER | PLAY_RETRIGGER_VOLUME | PLAY_SLIDES |
                                    PLAY_SONG_VOLUMES | PLAY_MIX_LEVEL | PLAY_FINE_VOLUME |
                                    PLAY_VOLUME_RAMP | PLAY_ROUNDED_PERIODS | PLAY_OFFSET_WITH_NOTE;

// One row of the table that DeriveBehaviours searches by source format. Its switches are ORed onto
// the common set, so a row can add a behaviour but can't take a common one away; a switch that
// doesn't hold for every format belongs in the rows, not in TRACKER_COMMON.
struct FormatBehaviours {
    uint8_t sourceFormat;
    Behaviours tracker;  // beyond TRACKER_COMMON
};

// A format without a row here plays with TRACKER_COMMON alone. Bits from both words mix freely in
// a row: S3M's PLAY_S3M_HIGH_NOTES (bit 64) and PLAY_WIDE_PERIODS (bit 65) make its high word 1 |
// 2 = 3, while the common switches all sit in the low word.
const FormatBehaviours formatTable[] = {
    {SOURCE_MOD, PLAY_PAN_FULL_RANGE | PLAY_MOD_PERIODS | PLAY_PAL_CLOCK | PLAY_TREMOLO_FIRST_TICK_PLAIN |
                     PLAY_RANDOM_WAVES},
    {SOURCE_S3M, PLAY_VOLUME_COLUMN_PAN | PLAY_GLOBAL_VOLUME_64 | PLAY_ORDERS_PAST_END | PLAY_TREMOR |
                     PLAY_TREMOR_CYCLE | PLAY_EXTRA_FINE_PORTAMENTO | PLAY_S3M_FINETUNE | PLAY_DELAYED_CELLS |
                     PLAY_S3M_TREMOLO | PLAY_RANDOM_WAVES | PLAY_S3M_HIGH_NOTES |
                     PLAY_WIDE_PERIODS},
    {SOURCE_XM, PLAY_INSTRUMENT_EXTRAS | PLAY_GLOBAL_VOLUME_64 | PLAY_RETRIGGER_XM | PLAY_TREMOR |
                    PLAY_TREMOR_XM | PLAY_EXTRA_FINE_PORTAMENTO | PLAY_ENVELOPE_POSITION |
                    PLAY_LOOP_AT_END_POINT | PLAY_VOLUME_COLUMN_PAN | PLAY_VOLUME_COLUMN_COMMANDS |
                    PLAY_XM_SLIDE_MEMORY | PLAY_XM_EXACT_TUNING | PLAY_DELAYED_CELLS | PLAY_XM_TREMOLO |
                    PLAY_WIDE_PERIODS},
    {SOURCE_IT, PLAY_INSTRUMENT_EXTRAS | PLAY_NEW_NOTE_ACTIONS | PLAY_KEYBOARD_NOTES | PLAY_PAN_FULL_RANGE |
                    PLAY_TREMOR | PLAY_EXTRA_FINE_PORTAMENTO | PLAY_IT_PANNING | PLAY_TEMPO_SLIDE_MEMORY |
                    PLAY_RETRIGGER_AT_ONCE | PLAY_VOLUME_COLUMN_PAN | PLAY_VOLUME_COLUMN_COMMANDS |
                    PLAY_RESONANT_FILTERS | PLAY_IT_VIBRATO | PLAY_FINE_PATTERN_DELAY | PLAY_IT_SAMPLE_OFFSET |
                    PLAY_DELAYED_CELLS | PLAY_FADE_AT_ENVELOPE_END | PLAY_IT_TREMOLO |
                    PLAY_RANDOM_WAVES | PLAY_IT_COMMAND_MEMORIES | PLAY_WIDE_PERIODS},
    {SOURCE_669, PLAY_669_TEMPO},
    {SOURCE_FAR, PLAY_FAR_PATTERNS | PLAY_SKIP_MISSING_PATTERNS | PLAY_FAR_PITCH_SLIDES | PLAY_FAR_BALANCE |
                      PLAY_FAR_COMMANDS | PLAY_EXACT_TICKS},
    {SOURCE_STM, PLAY_SKIP_MISSING_PATTERNS | PLAY_ST2_TEMPO | PLAY_JUMP_AT_BREAK},
    {SOURCE_PTM, PLAY_LOOP_START_AFTER_END | PLAY_LOOP_OVER_BREAK | PLAY_REPEAT_WITH_LOOP_COUNTS},
    {SOURCE_ULT, PLAY_ULT_BOTH_COMMANDS | PLAY_ORDERS_PAST_END | PLAY_ABSENT_INSTRUMENT_CUTS},
};

}  // namespace

Behaviours DeriveBehaviours(uint8_t profile, uint8_t sourceFormat)
{
    // With no bit set, SongPlays is false for every switch, so each branch on one takes its
    // original path; SetMixLevel, for example, returns without storing a level.
    if (profile != PROFILE_TRACKER) return {};
    Behaviours behaviours = TRACKER_COMMON;
    // The search doesn't stop at a match, so a second row for the same format would add its
    // switches to the first's.
    for (const FormatBehaviours& row : formatTable)
        if (row.sourceFormat == sourceFormat) behaviours |= row.tracker;
    return behaviours;
}

// Has to run before any load step that asks SongPlays or reads the source format, as SetMixLevel
// and FinishMixLevel do; until then they would see the previous song's values.
void SetSongPlayback(uint8_t profile, uint8_t sourceFormat)
{
    engine.playback.profile = profile;
    engine.playback.sourceFormat = sourceFormat;
    const Behaviours behaviours = DeriveBehaviours(profile, sourceFormat);
    // Both words are replaced whole, not ORed in, so nothing of the previous song's switches
    // remains. They are two separate stores, but a test of a single switch depends on just one of
    // them.
    StoreRelaxed(engine.playback.behaviours.low, behaviours.low);
    StoreRelaxed(engine.playback.behaviours.high, behaviours.high);
}

// Changes only the engine-wide choice; the loaded song keeps its profile and switches, which
// SetSongPlayback alone writes here.
int SetPlaybackProfile(uint32_t profile)
{
    // Checked at full width, before the cast to 8 bits could turn a value such as 257 into 1. A
    // refused value leaves the earlier choice in place.
    if (profile != PROFILE_CLASSIC && profile != PROFILE_TRACKER) return ERR_BAD_ARGUMENT;
    engine.playbackProfile = static_cast<uint8_t>(profile);
    return ENGINE_OK;
}

}  // namespace tessel
