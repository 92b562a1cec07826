/*
 * Synthesises a sine tone and encodes it in memory as a 128 kbit/s MP3.
 */
#pragma once
// Small MP3s made with LAME, for the reader's tests and an import of an MP3 song.

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace arrowsong::testing {

// Both channels carry the same samples. Failures are reported with EXPECT because ASSERT cannot be
// used in a function that returns a value.
inline std::vector<uint8_t> EncodeTone(int rate, int channels, double seconds, double hz) {
  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame, 128);
  lame_set_quality(lame, 5);
  EXPECT_GE(lame_init_params(lame), 0);
  const int frames = static_cast<int>(seconds * rate);
  std::vector<short> left(frames), right(frames);
  for (int i = 0; i < frames; ++i)
    left[i] = right[i] = static_cast<short>(12000 * std::sin(2 * M_PI * hz * i / rate));
  // LAME's worst case is 1.25 bytes per sample plus 7200; the rest leaves room for the flush.
  std::vector<uint8_t> out(static_cast<size_t>(1.25 * frames + 7200 + 16384));
  int n = lame_encode_buffer(lame, left.data(), right.data(), frames, out.data(),
                             static_cast<int>(out.size()));
  EXPECT_GE(n, 0);
  // Appends the frames LAME still holds back; without it the end of the tone would be missing.
  n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
  lame_close(lame);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace arrowsong::testing
