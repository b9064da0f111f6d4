// What an export holds between open and close, shared by the export module's units: the
// module's calls (record/video_export_ffmpeg.cpp), the encoders (record/export_encoders.cpp)
// and the muxer (record/export_muxer.cpp). One export is open at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record/export_formats.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace export_ffmpeg {
constexpr size_t DURATION_SLOTS = 1024;  // pictures inside the encoder, far more than it holds

struct Chapter {
  int64_t frame;  // the Tick it starts at, from the recording's first
  std::string title;
};

// Everything an export holds between open and close; all null or zero while closed.
struct VideoExport {
  const ExportHost* host;
  const ExportFormat* format;
  std::string name;
  std::string target;  // the file the name leads to, links followed: what the close rewrites
  AVFormatContext* muxer;
  AVCodecContext* video;
  AVCodecContext* audio;
  AVStream* video_stream;
  AVStream* audio_stream;
  AVFrame* picture;  // 1600x1200 yuv420p
  AVFrame* sound;    // one audio encoder frame
  AVPacket* packet;
  SwrContext* resampler;
  AVAudioFifo* fifo;      // converted samples waiting for a whole encoder frame
  uint8_t* converted[1];  // one Tick's samples in the encoder's format (mono: one plane)
  int64_t frames;         // Ticks received
  int64_t pictures_sent;  // to the picture encoder
  bool holding;           // `picture` holds a picture not yet sent to the encoder
  int64_t held_since;     // the Tick it starts at
  int64_t durations[DURATION_SLOTS];  // Ticks each picture in the encoder lasts, by its time
  int64_t samples_sent;               // audio samples sent, the next audio frame's timestamp
  bool variable_rate;                 // repeated pictures carried by the time of the one before
  std::vector<Chapter> chapters;
  bool file_open;
  bool reported;  // a failure has been kept with the recording's result
  int failed;     // its status
};

extern VideoExport exporter;
}  // namespace export_ffmpeg
