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
// Node events: "enter" runs onEnter (setEventListener, _addUI, showSplash);
// "exit" writes the memory report when DEBUG_MEM is true; "cleanup" runs
// onCleanup, which unregisters the handler. Other events are ignored.
//
// The member functions are defined by job: UpdateScene.cpp (timers, node
// events), SceneContent.cpp (_addUI), ProgressDisplay.cpp (status events and
// the progress display), Splash.cpp and VideoSequence.cpp.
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
#include "scene/Display.h"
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
  static constexpr double kSplashEndDelay = 0.2;
  static constexpr double kVideoStartDelay = 1.0 / 60;
  static constexpr double kWatchdogFirst = 1.0 / 30;
  static constexpr double kWatchdogPeriod = 1;
  static constexpr double kVideoRemovalDelay = 0.1;
  static constexpr double kBusyFrameSeconds = 0.05;
  static constexpr double kTipSeconds = 5;
  static constexpr double kSpeedRefreshSeconds = 1;

  // Keeps references to engine, settings and updater; they must outlive the
  // scene. Registers _sceneHandler. Nothing is on screen until "enter".
  static std::shared_ptr<UpdateScene> create(Engine& engine, Settings& settings, Updater& updater,
                                             Display display);
  UpdateScene(Engine& engine, Settings& settings, Updater& updater, Display display);

  const Display& display() const { return display_; }

  // --- fields (names as the launcher's other modules know them)
  std::shared_ptr<Label> _label;             // the status line; null before "enter"
  Callback _succHandler;                     // called once, one frame after "success"; cleared first
  Callback onSplashEnd;                      // set by the launch controller before "enter"
  Callback onVideoEnd;                       // set by the hand-over while videoPlayer is set
  std::shared_ptr<VideoPlayer> videoPlayer;  // the opening video while on screen
  std::shared_ptr<Node> splash;              // the splash node on show
  std::shared_ptr<LayerColor> bglayer;       // the white layer behind the splash nodes
  bool playing = false;                      // the video was scheduled; never cleared
  std::shared_ptr<FillBar> barbg;            // the progress bar; null until built
  double speed = 0;      // bytes since the last "downloadStart" or "state"; only 0 or not matters
  double lastSpeed = 0;  // downloaded bytes of the previous "progress"
  std::string speedTxt;  // "(<KB>KB/s)"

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

  // --- splash and opening video (Splash.cpp, VideoSequence.cpp)
  void setEventListener();
  void showSplash();
  void showVideo();

  // --- progress display (ProgressDisplay.cpp)
  // ratio from 0 to 1; builds the display on the first call.
  void setProgress(double ratio);
  // A text holding a number; anything else counts as 0.
  void setProgress(const std::string& ratio);
  // The updater's status handler. It only displays: the launch controller
  // writes the version record on "success" before passing the event on.
  void _updateHandler(const std::string& event, const StatusValue& value);
  // _updateHandler bound to this scene (held weakly), for Updater::update.
  StatusHandler statusHandler();
  // The name of the latest status event, and the status text it left ("0%",
  // the percentage, a "state" or "error" text).
  const std::string& lastStatusEvent() const { return state_; }
  const std::string& statusText() const { return stateValue_; }

 private:
  std::shared_ptr<UpdateScene> self();
  // fn bound to this scene, doing nothing once the scene is gone.
  Callback bound(void (UpdateScene::*fn)());
  void memoryReport();
  void addBusyAnimation();
  void addVersionLine();
  void buildProgressDisplay();
  std::string nextTip();
  void startSpeedRefresh();
  void refreshSpeed();
  std::shared_ptr<Node> nextSplashNode();
  void endSplash();
  void createVideo();
  void watchdogCheck();
  void onVideoState(VideoState state);
  void endVideo();
  void runVideoEnd();

  Engine& engine_;
  Settings& settings_;
  const Updater& updater_;
  Reporter& reporter_;
  Display display_;
  ListenerId touchListener_ = 0;
  bool splashEnded_ = false;  // the end of the sequence ran with onSplashEnd set
  bool progressBuilt_ = false;
  std::string state_;
  std::string stateValue_;
  std::vector<std::string> tips_;
  bool videoStarted_ = false;  // the started flag of the one video widget
};

}  // namespace preflight
