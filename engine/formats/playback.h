// The behaviour switches of the two playback profiles. Each is one named bit,
// set in the loaded song's record by the profile and the format it came from,
// and tested where that behaviour lives: one handler, one branch.
//
// To add a behaviour: give it the next bit here, say for which profile and
// formats it holds in the table of playback.cpp, and branch on it where it
// lives with SongPlays().
#pragma once

#include <cstdint>

#include "core/atomics.h"
#include "tessel/engine.h"

namespace tessel {

// The step is that of the exact frequency, not of its whole hertz, and voices
// advance by its whole 16-bit fraction, not its high byte.
constexpr uint64_t PLAY_FINE_PITCH = 1ull << 0;
// A tick's length carries its fraction of a frame on to the next tick (FAR;
// the other formats' ticks last whole frames).
constexpr uint64_t PLAY_EXACT_TICKS = 1ull << 1;
// A position jump past the last order ends the song as its end does.
constexpr uint64_t PLAY_JUMP_PAST_END = 1ull << 2;
// Speeds 1..255; the loaders write SetSpeed and SetTempo for what SetSpeedTempo cannot hold.
constexpr uint64_t PLAY_WIDE_SPEED = 1ull << 3;
// Speed 0 leaves the speed as it is (else it stops the song).
constexpr uint64_t PLAY_SPEED_ZERO_IGNORED = 1ull << 4;
// Note cut silences the note on the tick it names, not one tick later.
constexpr uint64_t PLAY_NOTE_CUT_ON_TICK = 1ull << 5;
// Tremolo and vibrato as the trackers: the row's volume and pitch come back
// after the row, and the ramp-down wave falls from the top.
constexpr uint64_t PLAY_TRACKER_WAVES = 1ull << 6;
// A pattern loop returns within its order without restarting the song.
constexpr uint64_t PLAY_LOOP_IN_ORDER = 1ull << 7;
// SetPanning's parameter spans 0..0xFF (MOD 8xx, IT X), not 0..0x80.
constexpr uint64_t PLAY_PAN_FULL_RANGE = 1ull << 8;
// Volume column values 128..192 pan the channel (0..64): as S3M files saved by
// later trackers mean them, and the pan commands of the XM and IT volume columns.
constexpr uint64_t PLAY_VOLUME_COLUMN_PAN = 1ull << 9;
// Retrigger (S3M and IT Q, XM R) applies the volume change of its parameter's
// high nibble, counts its ticks across rows from the last note or retrigger,
// and a parameter of 0 takes the last one (S3M: the channel's shared memory).
constexpr uint64_t PLAY_RETRIGGER_VOLUME = 1ull << 10;
// The loaders keep tempo slides and panning slides (XM's on its 0..255 pan).
constexpr uint64_t PLAY_SLIDES = 1ull << 11;
// Amiga-period notes play the periods of the MOD trackers' table, not the
// equal-tempered ones.
constexpr uint64_t PLAY_MOD_PERIODS = 1ull << 12;
// XM and IT instruments play from their extras (formats/extras.h): whole
// envelopes with sustain loops and carry, the pitch envelope, the fade as the
// format means it, global volumes, auto-vibrato and sample sustain loops.
constexpr uint64_t PLAY_INSTRUMENT_EXTRAS = 1ull << 13;
// 669 ticks come at tempo 78, the rate its tracker's timer runs at, not 80.
constexpr uint64_t PLAY_669_TEMPO = 1ull << 14;
// FAR patterns run to their break row, up to 256 rows, and their tempo byte,
// which the tracker never reads, is not played.
constexpr uint64_t PLAY_FAR_PATTERNS = 1ull << 15;
// An order naming a pattern the file does not hold is passed over.
constexpr uint64_t PLAY_SKIP_MISSING_PATTERNS = 1ull << 16;
// ULT cells keep both their commands where the model can hold them, and the
// speed command spans speeds to 0x2F.
constexpr uint64_t PLAY_ULT_BOTH_COMMANDS = 1ull << 17;
// The song's own global volume and the channel volumes play apart from the
// application's music volume, multiplied with it; their commands are kept.
constexpr uint64_t PLAY_SONG_VOLUMES = 1ull << 18;
// Global volume commands count on 0..64, not 0..128.
constexpr uint64_t PLAY_GLOBAL_VOLUME_64 = 1ull << 19;
// The tempo is the STM byte: its high nibble the speed, its low nibble a factor
// the speed scales, which together set the tick rate of the tracker's timer;
// files of trackers before version 2.21 hold the byte as a decimal number.
constexpr uint64_t PLAY_ST2_TEMPO = 1ull << 20;
// A position jump names the order that follows the pattern and leaves the
// pattern playing, until its end or a pattern break.
constexpr uint64_t PLAY_JUMP_AT_BREAK = 1ull << 21;
// The order list goes on past an end marker, where further tunes of the file
// start; the song from its start still ends at the marker.
constexpr uint64_t PLAY_ORDERS_PAST_END = 1ull << 22;
// A new note leaves the channel's note sounding on a voice of its own as its
// instrument's new-note action says (continue, note off, note fade), with the
// duplicate check and the past-note commands (S7x) on those voices.
constexpr uint64_t PLAY_NEW_NOTE_ACTIONS = 1ull << 23;
// FAR pitch slides: the loader keeps them as fine slides (a parameter of 0
// repeats the channel's last), and a fine slide of a linear-pitch song moves
// the pitch as far as that many Amiga periods would, once a row.
constexpr uint64_t PLAY_FAR_PITCH_SLIDES = 1ull << 24;
// IT keyboards play a sample at the note they name, not at the key: the shift
// goes into the instrument's copy of the sample as its C5 speed.
constexpr uint64_t PLAY_KEYBOARD_NOTES = 1ull << 25;
// Pattern loops of the S3M-like trackers: a loop that has played its
// repetitions starts the channel's next loop on the row after it.
constexpr uint64_t PLAY_LOOP_START_AFTER_END = 1ull << 26;
// The song plays at its mix level: the mixing volume its file stores, or the
// share its format's trackers give a song of its channels (formats/mix_level.cpp).
constexpr uint64_t PLAY_MIX_LEVEL = 1ull << 27;
// The XM retrigger: its count runs up through notes of other rows, a note of
// its own row counting its tick, and each nibble of 0 takes the last one given.
constexpr uint64_t PLAY_RETRIGGER_XM = 1ull << 28;
// Tremor (S3M and IT I, XM T) is kept. XM's phases last a tick more and pass
// over the row's first tick, and a tremor that ends silent leaves the voice so
// until a note;
// S3M's cycle counts from the note.
constexpr uint64_t PLAY_TREMOR = 1ull << 29;
constexpr uint64_t PLAY_TREMOR_XM = 1ull << 30;
constexpr uint64_t PLAY_TREMOR_CYCLE = 1ull << 31;
// Extra-fine portamento (XM X1/X2, S3M and IT EEx/FEx) slides by a quarter of a
// fine step, not by the fine step nearest to it.
constexpr uint64_t PLAY_EXTRA_FINE_PORTAMENTO = 1ull << 32;
// XM L sets the envelope position.
constexpr uint64_t PLAY_ENVELOPE_POSITION = 1ull << 33;
// IT panning in full: fine panning slides, P00 for the last slide, panbrello
// with its waveforms, and surround on and off (S91, S90).
constexpr uint64_t PLAY_IT_PANNING = 1ull << 34;
// IT tempo slides T00 take the channel's last one.
constexpr uint64_t PLAY_TEMPO_SLIDE_MEMORY = 1ull << 35;
// IT's retrigger: one whose count is not running retriggers on its first tick.
constexpr uint64_t PLAY_RETRIGGER_AT_ONCE = 1ull << 36;
// Envelope loops go back as they reach their end point, whose own value is
// not played (XM); otherwise they go back once they have played it (IT).
constexpr uint64_t PLAY_LOOP_AT_END_POINT = 1ull << 37;
// The XM and IT volume columns' commands play as the cell's second command,
// beside its effect, each as its tracker plays it.
constexpr uint64_t PLAY_VOLUME_COLUMN_COMMANDS = 1ull << 38;
// XM slides with parameter 0 repeat the channel's last one as the song plays,
// not as the file's patterns follow one another.
constexpr uint64_t PLAY_XM_SLIDE_MEMORY = 1ull << 39;
// FAR balance commands (Bx) pan the channel as the header's pans do, x * 4 + 2.
constexpr uint64_t PLAY_FAR_BALANCE = 1ull << 40;
// IT's resonant filters: the instrument's initial cutoff and resonance, the
// filter macros (Zxx, SFx) and the pitch envelope as a filter envelope where
// the instrument says so, each voice through a two-pole low-pass.
constexpr uint64_t PLAY_RESONANT_FILTERS = 1ull << 41;
// An XM sample's speed is the exact semitone ratio of its relative note and
// finetune, not the midpoint of the semitones around it (a sixth of a percent sharp).
constexpr uint64_t PLAY_XM_EXACT_TUNING = 1ull << 42;
// Periods count the PAL Amiga's clock (3,546,895 Hz), not 428 periods to 8363 Hz,
// as MOD trackers and both reference players play them: 0.9 % lower.
constexpr uint64_t PLAY_PAL_CLOCK = 1ull << 43;
// FAR retrigger (4x, every x of 6 ticks a row) and note offset (Cx, the note
// delayed x of 6 ticks), in the engine's ticks of the row; tone portamento
// (3x), vibrato depth, vibrato and sustained vibrato (5x, 6x, 9x) and volume
// slides (7x, 8x) as FAR's own commands (sequencer/far_commands.cpp).
constexpr uint64_t PLAY_FAR_COMMANDS = 1ull << 44;
// A voice's volume, group volume, envelope, fade and pan make its per-side
// gains in 512ths of a volume step, rounded once, not each rounded down to a
// whole step: volume 1 is heard, and volumes 2k and 2k + 1 differ at the centre.
constexpr uint64_t PLAY_FINE_VOLUME = 1ull << 45;
// IT's vibrato: H at half the depth of the others' and U at a quarter of H's,
// the wave moved on before it is read and played on every tick, raising the
// pitch first; a song asking for its tracker's older effects plays H at the
// others' depth, lowering the pitch first and not on the row's first tick.
constexpr uint64_t PLAY_IT_VIBRATO = 1ull << 46;
// IT S6x: the row lasts x more ticks, the delays of its channels added up.
constexpr uint64_t PLAY_FINE_PATTERN_DELAY = 1ull << 47;
// IT sample offsets: SAx adds x * 65536 to the offsets after it, and an offset
// past the sample's end plays it from its start (with the older effects, not at all).
constexpr uint64_t PLAY_IT_SAMPLE_OFFSET = 1ull << 48;
// S3M S2x: the note plays at the C5 speed of the finetune table's x, at once.
constexpr uint64_t PLAY_S3M_FINETUNE = 1ull << 49;
// A delayed note's whole cell (note, instrument, volume) is read as the note
// starts: the channel's note plays on unchanged until then, and takes its
// new-note action then.
constexpr uint64_t PLAY_DELAYED_CELLS = 1ull << 50;
// A volume envelope that ends (past its last point, with no loop or carry) tells its
// note to fade, released or not, from the tick after it reached that point.
constexpr uint64_t PLAY_FADE_AT_ENVELOPE_END = 1ull << 51;
// A tremolo row's first tick plays the channel's own volume, not the wave's last
// value (MOD).
constexpr uint64_t PLAY_TREMOLO_FIRST_TICK_PLAIN = 1ull << 52;
// A pattern loop going back plays on in the order its row was read in: a break
// or an earlier channel's position jump on the row waits for the loop's last
// repetition; a later channel's jump plays instead (the loop keeps its count).
constexpr uint64_t PLAY_LOOP_OVER_BREAK = 1ull << 53;
// Pattern loop counts carry on from one pattern into the next, so a song
// repeats only when a row comes again with every channel's count as it was.
constexpr uint64_t PLAY_REPEAT_WITH_LOOP_COUNTS = 1ull << 54;
// A voice's gains move to new ones over a short ramp (0.36 ms up, 0.95 ms
// down), and a note a new one replaces falls to silence beside it, instead of
// stopping dead: cuts, new notes and volume changes do not click.
constexpr uint64_t PLAY_VOLUME_RAMP = 1ull << 55;
// A note's period over a sample's C5 speed is rounded to the nearest unit, not
// cut: cut, a sample at 52,442 Hz played a G 0.12 % sharp.
constexpr uint64_t PLAY_ROUNDED_PERIODS = 1ull << 56;
// A note whose instrument byte names no instrument of the song silences its
// channel, where the original rules play the channel's last instrument.
constexpr uint64_t PLAY_ABSENT_INSTRUMENT_CUTS = 1ull << 57;
// A sample offset plays only with a note that starts on its row; alone it keeps
// its parameter for the next, where the original rules move the playing sample.
constexpr uint64_t PLAY_OFFSET_WITH_NOTE = 1ull << 58;
// Tremolo as each of these trackers plays it: the wave is heard on a row's first
// tick too, where it stands (IT moves it on then, but not with the older effects).
// S3M and IT swing by half the depth of MOD and XM; S3M's ramp falls from the
// middle, XM's rises to the top and falls from the middle; IT's square is off for
// half the cycle, and its wave runs on across notes.
constexpr uint64_t PLAY_S3M_TREMOLO = 1ull << 59;
constexpr uint64_t PLAY_XM_TREMOLO = 1ull << 60;
constexpr uint64_t PLAY_IT_TREMOLO = 1ull << 61;

// The switches of a song of this profile read from this kind of file.
uint64_t DeriveBehaviours(uint8_t profile, uint8_t sourceFormat);

// Records the profile and source of the song being loaded and derives its switches.
void SetSongPlayback(uint8_t profile, uint8_t sourceFormat);

// Whether the loaded song plays with the behaviour. Relaxed: the switches are set
// while a song loads, when the timer thread may be mixing effect voices.
inline bool SongPlays(uint64_t behaviour)
{
    return (LoadRelaxed(engine.playback.behaviours) & behaviour) != 0;
}

}  // namespace tessel
