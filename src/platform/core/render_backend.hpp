#pragma once
// What draws frames and feeds input: the SDL window or off-screen renderer. Headless runs have
// none.

#include <filesystem>

namespace arrowsong {

class Engine;

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  // Moves window events into Input (keys, pointer, focus, close).
  virtual void PollEvents(Engine& engine) = 0;
  virtual void Render(Engine& engine) = 0;
  // Writes the last rendered frame as a PNG; false when it cannot.
  virtual bool Screenshot(const std::filesystem::path& file) = 0;
};

}  // namespace arrowsong
