// Mixer; see AudioMixer.h.
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace Audio
{

namespace
{

// The ring's capacity is a power of two, so masking an ever-growing read or write count with this
// gives the count's slot in the ring.
constexpr uint64_t kMask = StreamFeed::kCapacity - 1;
// Frames decoded per hold of the lock, so the output's callback never waits long.
constexpr uint32_t kFillChunk = 2048;
// This is 2^-32, which turns the 32-bit fraction of a position into an interpolation weight from 0
// up to just under 1.
constexpr float kFractionScale = 1.0f / 4294967296.0f;

// Moves a voice on by whole source frames, through its loop while loops are left; past the end
// the voice has ended.
void moveOn(Voice& voice, uint64_t frames)
{
    // A loop only wraps when this move crosses loopEnd from before it. For example, with loopStart
    // 100, loopEnd 200, frame 190 and a move of 25, the frame becomes 215, span is 100 and wraps
    // is 1, so the frame lands on 115.
    const SoundData& sound = *voice.sound;
    const uint64_t before = voice.frame;
    voice.frame += frames;
    if (sound.loop && voice.loopsLeft != 0 && before < voice.loopEnd && voice.frame >= voice.loopEnd)
    {
        const uint64_t span = voice.loopEnd - voice.loopStart;
        const uint64_t wraps = (voice.frame - voice.loopEnd) / span + 1;
        // With one loop left and three wraps due, only one span is taken off, so the frame runs on
        // past loopEnd toward the sound's end.
        if (voice.loopsLeft > 0 && wraps > uint64_t(voice.loopsLeft))
        {
            // The last pass runs on past the loop's end.
            voice.frame -= uint64_t(voice.loopsLeft) * span;
            voice.loopsLeft = 0;
        }
        else
        {
            voice.frame -= wraps * span;
            if (voice.loopsLeft > 0)
                voice.loopsLeft -= int32_t(wraps);
        }
    }
    // Pinning the frame to sound.frames keeps whole-sound reads inside samples, which holds frames
    // + 1 frames.
    if (voice.frame >= sound.frames)
    {
        voice.frame = sound.frames;
        voice.state = Voice::Ended;
    }
}

uint64_t available(const StreamFeed& feed)
{
    // readCount can pass writeCount when one step consumes more frames than were ready. The gap
    // then counts as zero instead of wrapping round to a huge number.
    return feed.writeCount > feed.readCount ? feed.writeCount - feed.readCount : 0;
}

// One voice into the mix. Whole sounds read their frames by position (the frame after a loop's last
// one is its first); streamed ones read their feed, which holds the frames in playing order.
template <uint32_t Channels, bool Fed>
void mixVoice(Voice& voice, float* out, uint32_t frames, float left, float right)
{
    const SoundData& sound = *voice.sound;
    const float* samples = sound.samples.data();
    StreamFeed* feed = voice.feed.get();
    const bool audible = left != 0.0f || right != 0.0f;
    // The step is 32.32 fixed point, split so that each mixed frame adds the fraction with a
    // carry. For example, 24000 Hz at a 48000 rate gives a step of 0x80000000: whole is 0 and
    // every second frame carries one.
    const uint64_t stepFraction = voice.step & 0xFFFFFFFFu;
    const uint64_t stepWhole = voice.step >> 32;
    for (uint32_t i = 0; i < frames; ++i)
    {
        float a0, a1 = 0.0f, b0 = 0.0f, b1 = 0.0f;
        if constexpr (Fed)
        {
            const uint64_t ready = available(*feed);
            // Interpolation needs two frames. While the decoder can still produce frames, or a
            // resync is pending, the rest of this buffer is skipped without advancing. Once the
            // feed has finished, a lone last frame plays against zero.
            if (ready < 2 && (!feed->finished || feed->needsSync))
                return; // the feeder is behind: hold the position until it catches up
            if (ready == 0)
            {
                voice.state = Voice::Ended;
                return;
            }
            const float* a = &feed->ring[(feed->readCount & kMask) * Channels];
            a0 = a[0];
            if constexpr (Channels == 2)
                a1 = a[1];
            if (ready >= 2)
            {
                const float* b = &feed->ring[((feed->readCount + 1) & kMask) * Channels];
                b0 = b[0];
                if constexpr (Channels == 2)
                    b1 = b[1];
            }
        }
        else
        {
            // At loopEnd, while loops remain, the interpolation partner is loopStart. At the last
            // frame the partner is the silent padding frame at index frames.
            uint64_t next = voice.frame + 1;
            if (next == voice.loopEnd && sound.loop && voice.loopsLeft != 0)
                next = voice.loopStart;
            const float* a = samples + voice.frame * Channels;
            const float* b = samples + next * Channels;
            a0 = a[0];
            b0 = b[0];
            if constexpr (Channels == 2)
            {
                a1 = a[1];
                b1 = b[1];
            }
        }
        // A silent voice skips the output but still advances, so a muted channel keeps its
        // position.
        if (audible)
        {
            const float t = float(voice.fraction) * kFractionScale;
            const float l = a0 + (b0 - a0) * t;
            const float r = Channels == 2 ? a1 + (b1 - a1) * t : l;
            out[2 * i] += l * left;
            out[2 * i + 1] += r * right;
        }
        const uint64_t sum = uint64_t(voice.fraction) + stepFraction;
        // Any carry out of the fraction's 32 bits adds one more whole source frame.
        const uint64_t whole = stepWhole + (sum >> 32);
        voice.fraction = uint32_t(sum);
        if (whole != 0)
        {
            // The feed's read count moves with the position, so the ring's front always holds the
            // voice's current frame in play order.
            if constexpr (Fed)
                feed->readCount += whole;
            moveOn(voice, whole);
            if (voice.state != Voice::Active)
                return;
        }
    }
}

} // namespace

// This rounds up. For example, 1 ms at 44100 Hz gives (44100 + 999) / 1000 = 45 frames, and
// MsFromFrames(45, 44100) gives back 1.
uint64_t FramesFromMs(uint64_t ms, uint32_t rate)
{
    return (ms * rate + 999) / 1000;
}

uint32_t MsFromFrames(uint64_t frames, uint32_t rate)
{
    if (rate == 0)
        return 0;
    const uint64_t ms = frames * 1000 / rate;
    // The millisecond count saturates at the 32-bit maximum instead of wrapping.
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ms);
}

void Mixer::Mix(float* out, uint32_t frames)
{
    // The buffer is zeroed even while the mixer is closed, so a released system plays silence.
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    if (!open)
        return;
    for (Voice& voice : voices)
    {
        if (voice.state != Voice::Active || voice.paused)
            continue;
        float volume = voice.muted ? 0.0f : voice.volume * masterVolume;
        if (voice.group != nullptr)
            volume *= voice.group->volume;
        // With pan at 0.5, the left side plays at half the volume and the right at full. Pan at -1
        // silences the right side.
        const float left = volume * (voice.pan > 0.0f ? 1.0f - voice.pan : 1.0f);
        const float right = volume * (voice.pan < 0.0f ? 1.0f + voice.pan : 1.0f);
        const bool stereo = voice.sound->channels == 2;
        if (voice.feed)
        {
            if (stereo)
                mixVoice<2, true>(voice, out, frames, left, right);
            else
                mixVoice<1, true>(voice, out, frames, left, right);
        }
        else if (voice.sound->stream)
        {
            // A stream without a decoder (the no-sound output made it) cannot sound.
            continue;
        }
        else if (stereo)
            mixVoice<2, false>(voice, out, frames, left, right);
        else
            mixVoice<1, false>(voice, out, frames, left, right);
    }
    // NaN never reaches the device: it reads as silence (std::clamp would pass it on).
    for (size_t i = 0, n = size_t(frames) * 2; i < n; ++i)
        out[i] = out[i] == out[i] ? std::clamp(out[i], -1.0f, 1.0f) : 0.0f;
}

void Mixer::Advance(uint64_t frames)
{
    if (!open || frames == 0)
        return;
    for (Voice& voice : voices)
    {
        if (voice.state != Voice::Active || voice.paused)
            continue;
        // The 128-bit product keeps frames * step from overflowing. The move is capped at 2^62 - 1
        // so that the addition in moveOn cannot wrap the frame.
        const unsigned __int128 total = (unsigned __int128)frames * voice.step + voice.fraction;
        voice.fraction = uint32_t(total);
        const unsigned __int128 whole = total >> 32;
        const uint64_t move =
            whole > (unsigned __int128)(UINT64_MAX >> 2) ? (UINT64_MAX >> 2) : uint64_t(whole);
        if (voice.feed)
            voice.feed->needsSync = true;
        moveOn(voice, move);
    }
}

void Mixer::ReclaimEnded()
{
    for (Voice& voice : voices)
        if (voice.state == Voice::Ended)
            Free(voice);
}

Voice* Mixer::Find(uint32_t index, uint32_t generation, Result& result)
{
    if (!open)
    {
        result = Result::InvalidHandle;
        return nullptr;
    }
    if (index < voices.size())
    {
        Voice& voice = voices[index];
        // A handle matches only while its generation is current and the voice is in use. Free
        // bumps the generation, so every older handle fails here.
        if (voice.generation == generation && voice.state != Voice::Free)
        {
            result = Result::Ok;
            return &voice;
        }
        // Generation 0 is never issued, so a zero stolenGeneration never matches a handle.
        if (generation != 0 && voice.stolenGeneration == generation)
        {
            result = Result::ChannelStolen;
            return nullptr;
        }
    }
    result = Result::InvalidHandle;
    return nullptr;
}

void Mixer::Free(Voice& voice)
{
    voice.state = Voice::Free;
    // Zero is skipped because Find treats generation 0 as meaning no steal.
    if (++voice.generation == 0)
        voice.generation = 1;
    voice.feed.reset();
    voice.sound = nullptr;
    voice.group = nullptr;
    voice.paused = false;
}

Voice* Mixer::Allocate(int32_t priority)
{
    for (Voice& voice : voices)
        if (voice.state == Voice::Free)
            return &voice;
    for (Voice& voice : voices)
        if (voice.state == Voice::Ended)
        {
            Free(voice);
            return &voice;
        }
    // The least important sound that has played longest gives way, if it matters no more than the
    // new one (a larger number is less important).
    Voice* victim = nullptr;
    // The victim is the voice with the largest priority number, and among equals the lowest
    // serial. For example, a new sound at priority 128 steals from a voice at 200 but gets null
    // against one at 100.
    for (Voice& voice : voices)
        if (victim == nullptr || voice.priority > victim->priority ||
            (voice.priority == victim->priority && voice.serial < victim->serial))
            victim = &voice;
    if (victim == nullptr || victim->priority < priority)
        return nullptr;
    // The generation is read before Free bumps it, so handles holding it report ChannelStolen
    // instead of InvalidHandle.
    const uint32_t stolen = victim->generation;
    Free(*victim);
    victim->stolenGeneration = stolen;
    return victim;
}

std::unique_ptr<StreamFeed> Mixer::MakeFeed(const SoundData& sound)
{
    auto feed = std::make_unique<StreamFeed>();
    if (sound.type == SoundType::Wav)
        feed->decoder = OpenWavDecoder(sound.data, sound.wav);
    else
        feed->decoder = OpenVorbisDecoder(sound.data, sound.size);
    // The decoder's channel count must match the sound's, because the ring's stride and mixVoice's
    // channel template both come from sound.channels.
    if (!feed->decoder || feed->decoder->Info().channels != sound.channels)
        return nullptr;
    feed->ring.assign(size_t(StreamFeed::kCapacity) * sound.channels, 0.0f);
    return feed;
}

void Mixer::Start(Voice& voice, const SoundData& sound, bool paused, int32_t priority,
                  std::unique_ptr<StreamFeed> feed)
{
    voice.state = Voice::Active;
    voice.paused = paused;
    voice.muted = false;
    voice.volume = 1.0f;
    voice.pan = 0.0f;
    // The frequency starts at the sound's own rate. For example, 44100 at a 48000 mixing rate
    // gives a step of about 0.919 * 2^32.
    voice.frequency = float(sound.rate);
    voice.step = StepFor(voice.frequency);
    voice.priority = priority;
    voice.serial = nextSerial++;
    voice.group = nullptr;
    voice.sound = &sound;
    voice.frame = 0;
    voice.fraction = 0;
    voice.loopStart = 0;
    voice.loopEnd = sound.frames;
    // Looping sounds start with -1 loops left, which means for ever.
    voice.loopsLeft = sound.loop ? -1 : 0;
    voice.feed = std::move(feed);
    if (voice.feed)
        Resync(voice, !paused);
}

uint64_t Mixer::StepFor(float frequency) const
{
    // The ratio is scaled to 32.32 fixed point and rounded to the nearest step.
    return uint64_t(std::llround(double(frequency) / double(rate) * 4294967296.0));
}

void Mixer::Resync(Voice& voice, bool fillNow)
{
    if (!voice.feed)
        return;
    voice.feed->needsSync = true;
    if (fillNow && voice.state == Voice::Active)
        fill(voice, kFillChunk);
}

void Mixer::fill(Voice& voice, uint32_t most)
{
    StreamFeed& feed = *voice.feed;
    const SoundData& sound = *voice.sound;
    const uint32_t channels = sound.channels;
    // A resync empties the ring and restarts decoding at the voice's frame and loop count. A
    // failed seek, or a position at or past the end, leaves the feed finished.
    if (feed.needsSync)
    {
        feed.needsSync = false;
        feed.readCount = 0;
        feed.writeCount = 0;
        feed.decodeFrame = voice.frame;
        feed.decodeLoopsLeft = voice.loopsLeft;
        feed.finished = voice.frame >= sound.frames || !feed.decoder->Seek(voice.frame);
    }
    uint32_t produced = 0;
    while (!feed.finished && produced < most)
    {
        // Each read is bounded by the free slots, by the ring's physical end (reads never wrap),
        // by what remains of this chunk and by the loop's or sound's stop frame.
        const uint64_t room = feed.readCount + StreamFeed::kCapacity - feed.writeCount;
        const uint64_t at = feed.writeCount & kMask;
        const bool inLoop = sound.loop && feed.decodeLoopsLeft != 0 && feed.decodeFrame < voice.loopEnd;
        const uint64_t stop = inLoop ? voice.loopEnd : sound.frames;
        const uint64_t wanted =
            std::min({room, StreamFeed::kCapacity - at, uint64_t(most - produced), stop - feed.decodeFrame});
        // The loop stops only when the ring is full. A wanted of zero with room left means
        // decodeFrame sits at stop, which the loop-back below handles.
        if (wanted == 0 && room == 0)
            break;
        uint32_t got = 0;
        if (wanted > 0)
        {
            got = feed.decoder->Read(&feed.ring[at * channels], uint32_t(wanted));
            feed.writeCount += got;
            feed.decodeFrame += got;
            produced += got;
            if (got < wanted)
            {
                // Broken or shorter than it said: what came is all that plays.
                feed.finished = true;
                break;
            }
        }
        // Reaching loopEnd seeks the decoder back to loopStart, so the ring holds the loop
        // unrolled. Decode-side loops are counted apart from the voice's own.
        if (feed.decodeFrame >= stop)
        {
            if (inLoop)
            {
                if (feed.decodeLoopsLeft > 0)
                    --feed.decodeLoopsLeft;
                feed.decodeFrame = voice.loopStart;
                if (!feed.decoder->Seek(voice.loopStart))
                    feed.finished = true;
            }
            else
                feed.finished = true;
        }
    }
}

void Mixer::FillStreams()
{
    // The lock is taken once per chunk so the output callback never waits for a long decode. Open
    // and the voice count are checked again under each lock because they can change between
    // chunks.
    for (size_t i = 0;; ++i)
    {
        for (;;)
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!open || i >= voices.size())
                return;
            Voice& voice = voices[i];
            if (voice.state != Voice::Active || !voice.feed)
                break;
            const uint64_t before = voice.feed->writeCount;
            const bool wasSync = voice.feed->needsSync;
            fill(voice, kFillChunk);
            // A voice's chunks continue until its feed finishes, a chunk adds nothing or the ring
            // fills. A resync chunk always continues, since it resets writeCount and leaves before
            // meaningless.
            if (voice.feed->finished || (!wasSync && voice.feed->writeCount == before))
                break;
            if (available(*voice.feed) >= StreamFeed::kCapacity)
                break;
        }
    }
}

} // namespace Audio
