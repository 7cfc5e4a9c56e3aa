#pragma once
// The loading scene `updateScene`: the launcher's only screen. One object per
// load of its module (UpdateSceneModule); the launch controller obtains it,
// registers the success handler (addListener), sets onSplashEnd and enters it.
//
// Everything here runs on the engine thread: node events, actions and delayed
// calls, touches, video states, and the updater's status events.
//
// Timers. Every delayed call of the launcher, of the updater and of the scene
// itself is a one-shot action on this node (performWithDelay), so
// stopPerformWithDelay drops all of them at once. The repeating displays run on
// children and are not touched by it: the busy animation (0.05 s a frame), the
// speed refresh (1 s, on the status line), the tip rotation (5 s, on the tip
// line), the splash timer (2.5 s, on the splash node on show) and the video
// watchdog (on the video widget).
//
// Node events: "enter" runs onEnter (setEventListener, _addUI, a hint to the
// video backend when there is an opening video, showSplash);
// "exit" writes the memory report when DEBUG_MEM is true; "cleanup" runs
// onCleanup, which unregisters the handler. Other events are ignored.
//
// The scene owns its three displays, each a class of its own: Splash,
// VideoSequence and ProgressDisplay. UpdateScene.cpp holds the timers and node
// events, SceneContent.cpp the content built on "enter" (_addUI).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/FillBar.h"
#include "engine/Label.h"
#include "engine/LayerColor.h"
#include "engine/Scene.h"
#include "engine/VideoPlayer.h"
#include "platform/FrameTime.h"
#include "scene/Display.h"
#include "scene/LoadingScreenState.h"
#include "scene/ProgressDisplay.h"
#include "scene/Splash.h"
#include "scene/VideoSequence.h"
#include "settings/Settings.h"
#include "updater/StatusEvent.h"

namespace preflight {

class Engine;
class Reporter;
class Updater;

// What SPLASHVIEW holds when it is set: makes the node shown in place of a
// splash image. Such a view ends the sequence by emptying SPLASHIMAGES; the
// next tap or 2.5 s tick then ends it.
using SplashViewFactory = std::function<std::shared_ptr<Node>()>;

class UpdateScene : public Scene {
 public:
  using Callback = std::function<void()>;

  static constexpr const char* kName = "updateScene";
  static constexpr const char* kVideoFile = "res/open.mp4";
  static constexpr double kSplashSeconds = 2.5;
  static constexpr double kSplashFadeSeconds = 0.2;
  static constexpr double kSplashEndDelaySeconds = 0.2;
  static constexpr double kVideoStartDelaySeconds = 1.0 / 60;
  static constexpr double kWatchdogFirstSeconds = kFrameSeconds;
  static constexpr double kWatchdogPeriodSeconds = 1;
  static constexpr double kVideoRemovalDelaySeconds = 0.1;
  static constexpr double kBusyFrameSeconds = 0.05;
  static constexpr double kTipSeconds = 5;
  static constexpr double kSpeedRefreshSeconds = 1;

  // Keeps references to engine, settings and updater; they must outlive the
  // scene. Registers _sceneHandler. Nothing is on screen until "enter".
  static std::shared_ptr<UpdateScene> create(Engine& engine, Settings& settings, Updater& updater,
                                             Display display);
  UpdateScene(Engine& engine, Settings& settings, Updater& updater, Display display);

  const Display& display() const { return display_; }

  // --- hooks and what the launcher's other modules read
  Callback onSplashEnd;  // set by the launch controller before "enter"
  Callback onVideoEnd;   // set by the hand-over while videoPlayer() is set
  // The status line; null before "enter".
  const std::shared_ptr<Label>& _label() const { return label_; }
  // The success handler; called once, one frame after "success", and cleared first.
  const Callback& _succHandler() const { return succHandler_; }
  const std::shared_ptr<VideoPlayer>& videoPlayer() const { return video_.videoPlayer(); }
  bool playing() const { return video_.playing(); }
  const std::shared_ptr<Node>& splash() const { return splash_.splash(); }
  const std::shared_ptr<LayerColor>& bglayer() const { return splash_.bglayer(); }
  const std::shared_ptr<FillBar>& barbg() const { return progress_.barbg(); }
  double speed() const { return progress_.speed(); }
  const std::string& lastStatusEvent() const { return progress_.lastStatusEvent(); }
  const std::string& statusText() const { return progress_.statusText(); }
  // What the screen shows, for views other than the screen (the terminal).
  LoadingScreenState screenState() const;

  // --- timers and listeners
  // Stores the success handler (replacing any earlier one); returns this scene.
  std::shared_ptr<UpdateScene> addListener(Callback handler);
  // Calls fn once, with no arguments, after `seconds`. Cannot be cancelled alone.
  void performWithDelay(Callback fn, double seconds);
  // Drops every pending delayed call; the children's actions go on.
  void stopPerformWithDelay();

  // --- node events and content
  void _sceneHandler(const std::string& event);
  void onEnter();
  void onCleanup();
  void _addUI();
  // Reads the version line again. The scene is entered before the launch
  // takes AppVersion from the SDK, so without a stored version the line would
  // show the build's; the controller calls this once the SDK has answered.
  void appVersionKnown();

  // --- splash and opening video (Splash, VideoSequence)
  void setEventListener() { splash_.setEventListener(); }
  void showSplash() { splash_.showSplash(); }
  void showVideo() { video_.showVideo(); }

  // --- progress display (ProgressDisplay)
  // ratio from 0 to 1; builds the display on the first call.
  void setProgress(double ratio) { progress_.setProgress(ratio); }
  // A text holding a number; anything else counts as 0.
  void setProgress(const std::string& ratio) { progress_.setProgress(ratio); }
  // The updater's status handler. It only displays: the launch controller
  // writes the version record on "success" before passing the event on.
  void _updateHandler(const std::string& event, const StatusValue& value) {
    progress_._updateHandler(event, value);
  }
  // _updateHandler bound to this scene (held weakly), for Updater::update.
  StatusHandler statusHandler();

 private:
  friend class Splash;
  friend class VideoSequence;
  friend class ProgressDisplay;

  std::shared_ptr<UpdateScene> self();
  // fn bound to this scene, doing nothing once the scene is gone.
  Callback bound(void (UpdateScene::*fn)());
  Callback bound(std::function<void(UpdateScene&)> fn);
  // Calls the success handler one frame from now, at most once.
  void succeedLater();
  void memoryReport();
  void addBusyAnimation();
  void addVersionLine();
  std::string versionLineText() const;

  Engine& engine_;
  Settings& settings_;
  const Updater& updater_;
  Reporter& reporter_;
  Display display_;
  std::shared_ptr<Label> label_;
  std::shared_ptr<Label> versionLine_;
  Callback succHandler_;
  Splash splash_{*this};
  VideoSequence video_{*this};
  ProgressDisplay progress_{*this};
};

}  // namespace preflight
