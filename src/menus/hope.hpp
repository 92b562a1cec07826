#pragma once
// Diagnostics: logs the watched audio source's hearing distance every frame.

#include "platform/core/object.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

class hope : public Component {
 public:
  Ref<AudioSource> audioS;  // may be left empty: then nothing is logged

  void Update() override;
  void understandMaxDis();
};

}  // namespace arrowsong
