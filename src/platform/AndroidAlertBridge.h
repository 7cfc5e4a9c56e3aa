#pragma once
// What the launcher and the app's Android side agree on for an alert: the Java
// class and static method that show it, their JNI signature, and the answer
// the method's callback gives for the second button (any other answer means
// the first). Arguments, in order: title, message, the labels as a vector, the
// callback as an integer function handle.
namespace preflight {

inline constexpr const char* kAndroidAlertClass = "org/preflight/launcher/bridge/NativeUtil";
inline constexpr const char* kAndroidAlertMethod = "showAlertDialog";
inline constexpr const char* kAndroidAlertSignature =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/util/Vector;I)V";
inline constexpr const char* kAndroidSecondButtonAnswer = R"({"buttonIndex":"2"})";

}  // namespace preflight
