#include "engine/VideoPlayer.h"

#include "platform/FileSystem.h"

namespace preflight {

std::shared_ptr<VideoPlayer> VideoPlayer::create(VideoBackend& backend, FileSystem& fs) {
  return std::make_shared<VideoPlayer>(backend, fs);
}

VideoPlayer::VideoPlayer(VideoBackend& backend, FileSystem& fs) : fs_(fs) {
  setDefaultAnchor({0.5, 0.5});
  // The player lives no longer than this widget (its destructor runs in ours),
  // so the raw pointer cannot dangle.
  player_ = backend.createPlayer([this](VideoState s) { onState(s); });
  if (player_) {
    player_->setKeepAspectRatio(keepAspect_);
    player_->setFullScreen(fullScreen_);
  }
}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::setKeepAspectRatioEnabled(bool on) {
  keepAspect_ = on;
  if (player_) player_->setKeepAspectRatio(on);
}

void VideoPlayer::setFullScreenEnabled(bool on) {
  fullScreen_ = on;
  if (player_) player_->setFullScreen(on);
}

void VideoPlayer::play() {
  if (!player_) return;
  std::string full = fs_.fullPathFor(fileName_);
  player_->setFileName(full.empty() ? fileName_ : full);
  Affine world = nodeToWorld();
  Vec2 a = world.apply({0, 0});
  Vec2 b = world.apply({contentSize().width, contentSize().height});
  player_->setBounds({a.x, a.y, b.x - a.x, b.y - a.y});
  player_->play();
}

void VideoPlayer::stop() {
  if (player_) player_->stop();
}

void VideoPlayer::onState(VideoState state) {
  state_ = state;
  if (!callback_) return;
  // The callback may drop the last owner of this widget or replace itself.
  auto keep = weak_from_this().lock();
  StateCallback callback = callback_;
  callback(state);
}

std::string VideoPlayer::describe() const {
  std::string s = "file=\"" + fileName_ + "\"";
  if (state_) s += std::string(" state=") + videoStateName(*state_);
  if (!keepAspect_) s += " stretched";
  if (fullScreen_) s += " fullscreen";
  return s;
}

}  // namespace preflight
