/* Names that SDL3_mixer uses and that SDL gained only in 3.4.0, for building it on SDL 3.2.
   Force-included into every mixer source file; above 3.4.0 it adds nothing. */
#ifndef ZVB_SDL3_COMPAT_BELOW_3_4_H
#define ZVB_SDL3_COMPAT_BELOW_3_4_H

#include <SDL3/SDL.h>
#include <stdlib.h>
#include <string.h>

#if !SDL_VERSION_ATLEAST(3, 4, 0)

#ifndef SDL_ALIGNED
#define SDL_ALIGNED(x) __attribute__((aligned(x)))
#endif

#ifndef SDL_PROP_AUDIOSTREAM_AUTO_CLEANUP_BOOLEAN
#define SDL_PROP_AUDIOSTREAM_AUTO_CLEANUP_BOOLEAN "SDL.audiostream.auto_cleanup"
#endif

typedef void (SDLCALL *SDL_AudioStreamDataCompleteCallback)(void *userdata, const void *buf, int buflen);

/* Copies the data into the stream at once, so the buffer is free as soon as this returns. */
static inline bool SDL_PutAudioStreamDataNoCopy(SDL_AudioStream *stream, const void *buf, int len,
                                                SDL_AudioStreamDataCompleteCallback callback, void *userdata)
{
    const bool ok = SDL_PutAudioStreamData(stream, buf, len);
    if (callback) {
        callback(userdata, buf, len);
    }
    return ok;
}

/* Interleaves one buffer per channel into the stream; a null channel buffer is silence. */
static inline bool SDL_PutAudioStreamPlanarData(SDL_AudioStream *stream, const void * const *channel_buffers,
                                                int num_channels, int num_samples)
{
    SDL_AudioSpec spec;
    if (!SDL_GetAudioStreamFormat(stream, &spec, NULL)) {
        return false;
    }
    if (num_channels < 0) {
        num_channels = spec.channels;
    }
    if (num_channels <= 0 || num_samples < 0 || (num_samples > 0 && !channel_buffers)) {
        return SDL_InvalidParamError("channel_buffers");
    }
    if (num_samples == 0) {
        return true;
    }
    const size_t size = (size_t)SDL_AUDIO_BYTESIZE(spec.format);
    const size_t frame = size * (size_t)num_channels;
    if ((size_t)num_samples > (size_t)SDL_MAX_SINT32 / frame) {
        return SDL_SetError("Too much audio data");
    }
    Uint8 *out = (Uint8 *)SDL_malloc(frame * (size_t)num_samples);
    if (!out) {
        return false;
    }
    const int silence = SDL_GetSilenceValueForFormat(spec.format);
    for (int c = 0; c < num_channels; ++c) {
        const Uint8 *in = (const Uint8 *)channel_buffers[c];
        Uint8 *dst = out + size * (size_t)c;
        for (int i = 0; i < num_samples; ++i, dst += frame) {
            if (in) {
                SDL_memcpy(dst, in + size * (size_t)i, size);
            } else {
                SDL_memset(dst, silence, size);
            }
        }
    }
    const bool ok = SDL_PutAudioStreamData(stream, out, (int)(frame * (size_t)num_samples));
    SDL_free(out);
    return ok;
}

#endif
#endif
