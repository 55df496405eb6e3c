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

// One switch; bits 0..63 sit in the low word, 64..127 in the high one.
constexpr Behaviours Behaviour(unsigned bit)
{
    return bit < 64 ? Behaviours{1ull << bit, 0} : Behaviours{0, 1ull << (bit - 64)};
}
constexpr Behaviours operator|(Behaviours a, Behaviours b) { return {a.low | b.low, a.high | b.high}; }
constexpr Behaviours operator&(Behaviours a, Behaviours b) { return {a.low & b.low, a.high & b.high}; }
constexpr Behaviours operator~(Behaviours a) { return {~a.low, ~a.high}; }
constexpr Behaviours& operator|=(Behaviours& a, Behaviours b) { return a = a | b; }
constexpr Behaviours& operator&=(Behaviours& a, Behaviours b) { return a = a & b; }
constexpr bool operator==(Behaviours a, Behaviours b) { return a.low == b.low && a.high == b.high; }

// The step is that of the exact frequency, not of its whole hertz, and voices
// advance by its whole 16-bit fraction, not its high byte.
constexpr Behaviours PLAY_FINE_PITCH = Behaviour(0);
// A tick's length carries its fraction of a frame on to the next tick (FAR;
// the other formats' ticks last whole frames).
constexpr Behaviours PLAY_EXACT_TICKS = Behaviour(1);
// A position jump past the last order ends the song as its end does.
constexpr Behaviours PLAY_JUMP_PAST_END = Behaviour(2);
// Speeds 1..255; the loaders write SetSpeed and SetTempo for what SetSpeedTempo cannot hold.
constexpr Behaviours PLAY_WIDE_SPEED = Behaviour(3);
// Speed 0 leaves the speed as it is (else it stops the song).
constexpr Behaviours PLAY_SPEED_ZERO_IGNORED = Behaviour(4);
// Note cut silences the note on the tick it names, not one tick later.
constexpr Behaviours PLAY_NOTE_CUT_ON_TICK = Behaviour(5);
// Tremolo and vibrato as the trackers: the row's volume and pitch come back
// after the row, and the ramp-down wave falls from the top.
constexpr Behaviours PLAY_TRACKER_WAVES = Behaviour(6);
// A pattern loop returns within its order without restarting the song.
constexpr Behaviours PLAY_LOOP_IN_ORDER = Behaviour(7);
// SetPanning's parameter spans 0..0xFF (MOD 8xx, IT X), not 0..0x80.
constexpr Behaviours PLAY_PAN_FULL_RANGE = Behaviour(8);
// Volume column values 128..192 pan the channel (0..64): as S3M files saved by
// later trackers mean them, and the pan commands of the XM and IT volume columns.
constexpr Behaviours PLAY_VOLUME_COLUMN_PAN = Behaviour(9);
// Retrigger (S3M and IT Q, XM R) applies the volume change of its parameter's
// high nibble, counts its ticks across rows from the last note or retrigger,
// and a parameter of 0 takes the last one (S3M: the channel's shared memory).
constexpr Behaviours PLAY_RETRIGGER_VOLUME = Behaviour(10);
// The loaders keep tempo slides and panning slides (XM's on its 0..255 pan).
constexpr Behaviours PLAY_SLIDES = Behaviour(11);
// Amiga-period notes play the periods of the MOD trackers' table, not the
// equal-tempered ones.
constexpr Behaviours PLAY_MOD_PERIODS = Behaviour(12);
// XM and IT instruments play from their extras (formats/extras.h): whole
// envelopes with sustain loops and carry, the pitch envelope, the fade as the
// format means it, global volumes, auto-vibrato and sample sustain loops.
constexpr Behaviours PLAY_INSTRUMENT_EXTRAS = Behaviour(13);
// 669 ticks come at tempo 78, the rate its tracker's timer runs at, not 80.
constexpr Behaviours PLAY_669_TEMPO = Behaviour(14);
// FAR patterns run to their break row, up to 256 rows, and their tempo byte,
// which the tracker never reads, is not played.
constexpr Behaviours PLAY_FAR_PATTERNS = Behaviour(15);
// An order naming a pattern the file does not hold is passed over.
constexpr Behaviours PLAY_SKIP_MISSING_PATTERNS = Behaviour(16);
// ULT cells keep both their commands where the model can hold them, and the
// speed command spans speeds to 0x2F.
constexpr Behaviours PLAY_ULT_BOTH_COMMANDS = Behaviour(17);
// The song's own global volume and the channel volumes play apart from the
// application's music volume, multiplied with it; their commands are kept.
constexpr Behaviours PLAY_SONG_VOLUMES = Behaviour(18);
// Global volume commands count on 0..64, not 0..128.
constexpr Behaviours PLAY_GLOBAL_VOLUME_64 = Behaviour(19);
// The tempo is the STM byte: its high nibble the speed, its low nibble a factor
// the speed scales, which together set the tick rate of the tracker's timer;
// files of trackers before version 2.21 hold the byte as a decimal number.
constexpr Behaviours PLAY_ST2_TEMPO = Behaviour(20);
// A position jump names the order that follows the pattern and leaves the
// pattern playing, until its end or a pattern break.
constexpr Behaviours PLAY_JUMP_AT_BREAK = Behaviour(21);
// The order list goes on past an end marker, where further tunes of the file
// start; the song from its start still ends at the marker.
constexpr Behaviours PLAY_ORDERS_PAST_END = Behaviour(22);
// A new note leaves the channel's note sounding on a voice of its own as its
// instrument's new-note action says (continue, note off, note fade), with the
// duplicate check and the past-note commands (S7x) on those voices.
constexpr Behaviours PLAY_NEW_NOTE_ACTIONS = Behaviour(23);
// FAR pitch slides: the loader keeps them as fine slides (a parameter of 0
// repeats the channel's last), and a fine slide of a linear-pitch song moves
// the pitch as far as that many Amiga periods would, once a row.
constexpr Behaviours PLAY_FAR_PITCH_SLIDES = Behaviour(24);
// IT keyboards play a sample at the note they name, not at the key: the shift
// goes into the instrument's copy of the sample as its C5 speed.
constexpr Behaviours PLAY_KEYBOARD_NOTES = Behaviour(25);
// Pattern loops of the S3M-like trackers: a loop that has played its
// repetitions starts the channel's next loop on the row after it.
constexpr Behaviours PLAY_LOOP_START_AFTER_END = Behaviour(26);
// The song plays at its mix level: the mixing volume its file stores, or the
// share its format's trackers give a song of its channels (formats/mix_level.cpp).
constexpr Behaviours PLAY_MIX_LEVEL = Behaviour(27);
// The XM retrigger: its count runs up through notes of other rows, a note of
// its own row counting its tick, and each nibble of 0 takes the last one given.
constexpr Behaviours PLAY_RETRIGGER_XM = Behaviour(28);
// Tremor (S3M and IT I, XM T) is kept. XM's phases last a tick more and pass
// over the row's first tick, and a tremor that ends silent leaves the voice so
// until a note;
// S3M's cycle counts from the note.
constexpr Behaviours PLAY_TREMOR = Behaviour(29);
constexpr Behaviours PLAY_TREMOR_XM = Behaviour(30);
constexpr Behaviours PLAY_TREMOR_CYCLE = Behaviour(31);
// Extra-fine portamento (XM X1/X2, S3M and IT EEx/FEx) slides by a quarter of a
// fine step, not by the fine step nearest to it.
constexpr Behaviours PLAY_EXTRA_FINE_PORTAMENTO = Behaviour(32);
// XM L sets the envelope position.
constexpr Behaviours PLAY_ENVELOPE_POSITION = Behaviour(33);
// IT panning in full: fine panning slides, P00 for the last slide, panbrello
// with its waveforms, and surround on and off (S91, S90).
constexpr Behaviours PLAY_IT_PANNING = Behaviour(34);
// IT tempo slides T00 take the channel's last one.
constexpr Behaviours PLAY_TEMPO_SLIDE_MEMORY = Behaviour(35);
// IT's retrigger: one whose count is not running retriggers on its first tick.
constexpr Behaviours PLAY_RETRIGGER_AT_ONCE = Behaviour(36);
// Envelope loops go back as they reach their end point, whose own value is
// not played (XM); otherwise they go back once they have played it (IT).
constexpr Behaviours PLAY_LOOP_AT_END_POINT = Behaviour(37);
// The XM and IT volume columns' commands play as the cell's second command,
// beside its effect, each as its tracker plays it.
constexpr Behaviours PLAY_VOLUME_COLUMN_COMMANDS = Behaviour(38);
// XM slides with parameter 0 repeat the channel's last one as the song plays,
// not as the file's patterns follow one another.
constexpr Behaviours PLAY_XM_SLIDE_MEMORY = Behaviour(39);
// FAR balance commands (Bx) pan the channel as the header's pans do, x * 4 + 2.
constexpr Behaviours PLAY_FAR_BALANCE = Behaviour(40);
// IT's resonant filters: the instrument's initial cutoff and resonance, the
// filter macros (Zxx, SFx) and the pitch envelope as a filter envelope where
// the instrument says so, each voice through a two-pole low-pass.
constexpr Behaviours PLAY_RESONANT_FILTERS = Behaviour(41);
// An XM sample's speed is the exact semitone ratio of its relative note and
// finetune, not the midpoint of the semitones around it (a sixth of a percent sharp).
constexpr Behaviours PLAY_XM_EXACT_TUNING = Behaviour(42);
// Periods count the PAL Amiga's clock (3,546,895 Hz), not 428 periods to 8363 Hz,
// as MOD trackers and both reference players play them: 0.9 % lower.
constexpr Behaviours PLAY_PAL_CLOCK = Behaviour(43);
// FAR retrigger (4x, every x of 6 ticks a row) and note offset (Cx, the note
// delayed x of 6 ticks), in the engine's ticks of the row; tone portamento
// (3x), vibrato depth, vibrato and sustained vibrato (5x, 6x, 9x) and volume
// slides (7x, 8x) as FAR's own commands (sequencer/far_commands.cpp).
constexpr Behaviours PLAY_FAR_COMMANDS = Behaviour(44);
// A voice's volume, group volume, envelope, fade and pan make its per-side
// gains in 512ths of a volume step, rounded once, not each rounded down to a
// whole step: volume 1 is heard, and volumes 2k and 2k + 1 differ at the centre.
constexpr Behaviours PLAY_FINE_VOLUME = Behaviour(45);
// IT's vibrato: H at half the depth of the others' and U at a quarter of H's,
// the wave moved on before it is read and played on every tick, raising the
// pitch first; a song asking for its tracker's older effects plays H at the
// others' depth, lowering the pitch first and not on the row's first tick.
constexpr Behaviours PLAY_IT_VIBRATO = Behaviour(46);
// IT S6x: the row lasts x more ticks, the delays of its channels added up.
constexpr Behaviours PLAY_FINE_PATTERN_DELAY = Behaviour(47);
// IT sample offsets: SAx adds x * 65536 to the offsets after it, and an offset
// past the sample's end plays it from its start (with the older effects, not at all).
constexpr Behaviours PLAY_IT_SAMPLE_OFFSET = Behaviour(48);
// S3M S2x: the note plays at the C5 speed of the finetune table's x, at once.
constexpr Behaviours PLAY_S3M_FINETUNE = Behaviour(49);
// A delayed note's whole cell (note, instrument, volume) is read as the note
// starts: the channel's note plays on unchanged until then, and takes its
// new-note action then.
constexpr Behaviours PLAY_DELAYED_CELLS = Behaviour(50);
// A volume envelope that ends (past its last point, with no loop or carry) tells its
// note to fade, released or not, from the tick after it reached that point.
constexpr Behaviours PLAY_FADE_AT_ENVELOPE_END = Behaviour(51);
// A tremolo row's first tick plays the channel's own volume, not the wave's last
// value (MOD).
constexpr Behaviours PLAY_TREMOLO_FIRST_TICK_PLAIN = Behaviour(52);
// A pattern loop going back plays on in the order its row was read in: a break
// or an earlier channel's position jump on the row waits for the loop's last
// repetition; a later channel's jump plays instead (the loop keeps its count).
constexpr Behaviours PLAY_LOOP_OVER_BREAK = Behaviour(53);
// Pattern loop counts carry on from one pattern into the next, so a song
// repeats only when a row comes again with every channel's count as it was.
constexpr Behaviours PLAY_REPEAT_WITH_LOOP_COUNTS = Behaviour(54);
// A voice's gains move to new ones over a short ramp (0.36 ms up, 0.95 ms
// down), and a note a new one replaces falls to silence beside it, instead of
// stopping dead: cuts, new notes and volume changes do not click.
constexpr Behaviours PLAY_VOLUME_RAMP = Behaviour(55);
// A note's period over a sample's C5 speed is rounded to the nearest unit, not
// cut: cut, a sample at 52,442 Hz played a G 0.12 % sharp.
constexpr Behaviours PLAY_ROUNDED_PERIODS = Behaviour(56);
// A note whose instrument byte names no instrument of the song silences its
// channel, where the original rules play the channel's last instrument.
constexpr Behaviours PLAY_ABSENT_INSTRUMENT_CUTS = Behaviour(57);
// A sample offset plays only with a note that starts on its row; alone it keeps
// its parameter for the next, where the original rules move the playing sample.
constexpr Behaviours PLAY_OFFSET_WITH_NOTE = Behaviour(58);
// Tremolo as each of these trackers plays it: the wave is heard on a row's first
// tick too, where it stands (IT moves it on then, but not with the older effects).
// S3M and IT swing by half the depth of MOD and XM; S3M's ramp falls from the
// middle, XM's rises to the top and falls from the middle; IT's square is off for
// half the cycle, and its wave runs on across notes.
constexpr Behaviours PLAY_S3M_TREMOLO = Behaviour(59);
constexpr Behaviours PLAY_XM_TREMOLO = Behaviour(60);
constexpr Behaviours PLAY_IT_TREMOLO = Behaviour(61);
// Waveform 3 of vibrato and tremolo swings by a new random value each tick, up
// to the depth, from a sequence that starts again with the song; the original
// rules play it as the sine, as XM's tracker does.
constexpr Behaviours PLAY_RANDOM_WAVES = Behaviour(62);
// IT parameter memories as its tracker keeps them: D, K and L share one, E and F
// another (G too, unless the header's compatible-portamento flag parts it), and
// the other commands leave both be; A00 recalls nothing.
constexpr Behaviours PLAY_IT_COMMAND_MEMORIES = Behaviour(63);
// S3M notes of octave 8 play (C-8 at period 107 by its tracker's count), and
// those above it play as B-8, the song model's highest note; the original rules
// drop every note from the middle of octave 7 up.
constexpr Behaviours PLAY_S3M_HIGH_NOTES = Behaviour(64);
// Amiga-period slides in pitch carry the period past its 16 bits where the
// song's ceiling is the 16-bit one (sequencer/pitch_wide.cpp): S3M stops at
// 0x1FFFF, IT never does, and XM's wraps round at 0x40000.
constexpr Behaviours PLAY_WIDE_PERIODS = Behaviour(65);

// The switches of a song of this profile read from this kind of file.
Behaviours DeriveBehaviours(uint8_t profile, uint8_t sourceFormat);

// Records the profile and source of the song being loaded and derives its switches.
void SetSongPlayback(uint8_t profile, uint8_t sourceFormat);

// Whether the loaded song plays with the behaviour. Relaxed: the switches are set
// while a song loads, when the timer thread may be mixing effect voices.
inline bool SongPlays(Behaviours behaviour)
{
    const Behaviours& song = engine.playback.behaviours;
    return ((LoadRelaxed(song.low) & behaviour.low) | (LoadRelaxed(song.high) & behaviour.high)) != 0;
}

}  // namespace tessel
