#include <emscripten.h>

#include "platform/web/web_backend.hpp"

EM_JS(int, aw_is_fullscreen, (), { return ArrowsongWeb.isFullscreen() ? 1 : 0; });
EM_JS(void, aw_set_fullscreen, (int on), { ArrowsongWeb.setFullscreen(on != 0); });
EM_JS(int, aw_take_fullscreen_refusal, (), { return ArrowsongWeb.takeFullscreenRefusal(); });
EM_JS(void, aw_show_fps, (int on), { ArrowsongWeb.showFps(on != 0); });
EM_JS(void, aw_set_render_scale, (int percent), { ArrowsongWeb.setRenderScale(percent); });
EM_JS(int, aw_render_scale, (), { return ArrowsongWeb.renderScalePercent(); });

namespace arrowsong {

bool WebBackend::IsFullscreen() const { return aw_is_fullscreen() != 0; }

// The page asks at once when the player's tap is still fresh, else at the next tap.
void WebBackend::SetFullscreen(bool on) { aw_set_fullscreen(on ? 1 : 0); }

std::string WebBackend::TakeFullscreenRefusal() {
  return aw_take_fullscreen_refusal() ? "This browser did not allow fullscreen." : "";
}

void WebBackend::SetShowFrameRate(bool on) {
  showFps_ = on;
  aw_show_fps(on ? 1 : 0);
}

// The canvas takes its new size at the next frame's layout.
void WebBackend::SetRenderScale(int percent) { aw_set_render_scale(percent); }
int WebBackend::renderScale() const { return aw_render_scale(); }

}  // namespace arrowsong
