/*
 * Converts between float samples and Ogg Vorbis. Encoding feeds samples to the analysis in chunks,
 * then drains blocks into packets, packets into pages and pages into a byte vector that the caller
 * stores. Decoding reads a file through vorbisfile and fills an interleaved copy and a mono
 * average side by side. All codec state is local to a call.
 */
#include "ogg_codec.hpp"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <memory>
#include <stdexcept>

namespace songgen {
namespace {

// A page's header and body are separate buffers owned by the stream, so both are copied out before
// the next page is requested.
void AppendPage(std::vector<unsigned char>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<unsigned char> EncodeOgg(const std::vector<float>& interleaved, int channels,
                                     int sampleRate, float quality, std::uint32_t serial,
                                     const std::string& title) {
  vorbis_info info;
  vorbis_info_init(&info);
  // On refusal only info has been set up, so it is the only thing to clear before throwing.
  if (vorbis_encode_init_vbr(&info, channels, sampleRate, quality) != 0) {
    vorbis_info_clear(&info);
    throw std::runtime_error("vorbis encoder refused the format");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", title.c_str());
  vorbis_comment_add_tag(&comment, "ARTIST", "Arrowsong");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, static_cast<int>(serial));

  std::vector<unsigned char> out;
  ogg_page page;
  ogg_packet header, headerComment, headerCode;
  // A decoder needs these three packets first and in this order. The flush after them forces them
  // out even if a page is not full, so the audio starts on a fresh page.
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

  // Integer division leaves out an incomplete last frame.
  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  constexpr std::size_t kChunk = 4096;
  std::size_t done = 0;
  bool finished = false;
  while (!finished) {
    std::size_t n = std::min(kChunk, frames - done);
    if (n == 0) {
      // Writing zero samples declares the end of the input, which makes the encoder mark its last
      // packet. 10000 frames go in as 4096, 4096, 1808 and then 0; empty input comes here at once.
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i)
        for (int ch = 0; ch < channels; ++ch)
          buffer[ch][i] = interleaved[(done + i) * static_cast<std::size_t>(channels) +
                                      static_cast<std::size_t>(ch)];
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          AppendPage(out, page);
          // The encoder holds samples back, so the loop ends on the page marked as last and not
          // when the input runs out.
          if (ogg_page_eos(&page)) finished = true;
        }
      }
    }
  }
  // The block and the analysis state refer to info, so they are cleared before it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

DecodedAudio DecodeOggFile(const std::string& path) {
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0)
    throw std::runtime_error(path + ": not an OGG Vorbis file");
  // Closes the file on every way out, including the throw for damaged data. It is set up only
  // after a successful open.
  std::unique_ptr<OggVorbis_File, int (*)(OggVorbis_File*)> guard(&file, ov_clear);
  vorbis_info* info = ov_info(&file, -1);
  DecodedAudio audio;
  audio.sampleRate = static_cast<int>(info->rate);
  const int channels = info->channels;
  audio.channels = channels;
  int section = 0;
  while (true) {
    float** pcm = nullptr;
    // May return fewer frames than asked for; 0 is the end and a negative number an error. pcm
    // points into the decoder's own buffers, so the samples are copied before the next call.
    long n = ov_read_float(&file, &pcm, 4096, &section);
    if (n == 0) break;
    if (n < 0) throw std::runtime_error(path + ": damaged audio data");
    for (long i = 0; i < n; ++i) {
      float sum = 0;
      for (int ch = 0; ch < channels; ++ch) {
        sum += pcm[ch][i];
        audio.interleaved.push_back(pcm[ch][i]);
      }
      audio.mono.push_back(sum / static_cast<float>(channels));
    }
  }
  return audio;
}

}  // namespace songgen
