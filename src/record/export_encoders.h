// The export's encoders: the picture encoder and the sound path (libswresample to the audio
// encoder's format and rate, a queue of whole encoder frames), each passing its packets to the
// muxer as they come. Called by the module's calls (record/video_export_ffmpeg.cpp).
#pragma once
#include <cstdint>

#include "record/export_state.h"

namespace export_ffmpeg {
// Passes every packet the encoder has ready to the muxer. A picture's packet lasts as long as
// the picture did.
int drain(AVCodecContext* codec, AVStream* stream);
// Sends `frame` (null: the end of the stream) and drains the encoder.
int encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
// Sends the held picture, lasting until Tick `until`.
int send_held_picture(int64_t until);
// Encodes whole audio frames from the queue; with `last`, also the rest as a shorter frame.
int encode_queued_sound(bool last);
// Converts samples (null: the resampler's remainder) and queues them for the audio encoder.
int queue_sound(const int16_t* samples, int count);
// Set up the picture encoder, the audio encoder, and the sound path to the latter.
int open_video_encoder(const AVCodec* codec);
int open_audio_encoder(const AVCodec* codec);
int open_sound_path();
}  // namespace export_ffmpeg
