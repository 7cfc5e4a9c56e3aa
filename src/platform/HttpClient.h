#pragma once
// The asynchronous HTTP client. Every callback runs on the engine thread, from
// the main loop's pump(); never from inside start() or cancel().
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace preflight {

class HttpRequest;

// Event names: "progress", "completed", "failed"; a client may send others.
using HttpCallback = std::function<void(const std::string& event, HttpRequest& request)>;

enum class HttpMethod { Get, Post };

class HttpRequest {
 public:
  // The error code of a transfer ended by its body limit (curl's write error).
  static constexpr int kBodyTooLongError = 23;

  virtual ~HttpRequest() = default;
  virtual const std::string& url() const = 0;
  // Seconds until the transfer fails with a time-out; 0 or less means none.
  virtual void setTimeout(double seconds) = 0;
  // 1 asks for any encoding the client can decode.
  virtual void setAcceptEncoding(int option) = 0;
  // One "Name: value" line.
  virtual void addHeader(const std::string& line) = 0;
  virtual void setBody(std::string body) = 0;
  // Hint: the body will be saved at this full path, so a client may stream it to
  // disk beside it instead of holding it in memory.
  virtual void setDownloadTarget(const std::string& fullPath) = 0;
  // Keeps at most this many bytes of the body: a longer body ends the transfer
  // as "failed" (kBodyTooLongError), with its first bytes kept in body(). For
  // answers nobody needs whole, so an endless one costs bounded memory and no
  // connection held for ever. 0, the default, keeps every byte.
  virtual void setBodyLimit(std::size_t bytes) = 0;
  // The most bytes unzipBodyToFile may produce; past it nothing is written.
  virtual void setInflateLimit(std::uint64_t maxBytes) = 0;
  // The save operations make the file's content durable before they rename it
  // into place (the default). With false they rename it at once and leave the
  // sync to the caller, who hands the file to a FileFlusher.
  virtual void setDurableSave(bool durable) { (void)durable; }
  // Continues a body cut off before, whose first `offset` bytes stand in the
  // file at partialPath (beside the download target). When the answer is a
  // 206 whose Content-Range starts at offset, what arrives is appended to
  // that file and the body is the whole of it (bodyLength, the saves); any
  // other answer's body is received as usual and the file is left alone. The
  // caller asks for the rest itself (Range, If-Range). Call before start(),
  // after setDownloadTarget; false when this client cannot continue bodies.
  virtual bool resumeBody(const std::string& partialPath, std::uint64_t offset) {
    (void)partialPath;
    (void)offset;
    return false;
  }
  // Asks the save operations for the MD5 of the bytes they write, taken as the
  // bytes pass (savedMd5). Set before start().
  virtual void setSaveDigest(bool on) { (void)on; }
  virtual void start() = 0;
  // After cancel() the request delivers no further events.
  virtual void cancel() = 0;

  virtual int statusCode() const = 0;
  virtual int errorCode() const = 0;  // 0 for none
  virtual std::string errorMessage() const = 0;
  // The whole body. For a request with a download target this reads the spooled
  // body back, so prefer the save operations for files.
  virtual std::string body() = 0;
  // Moves the whole body out of the request, so a caller that consumes it (to
  // inflate it, say) never holds it twice; afterwards the request's body is
  // empty. A client that cannot move it hands out a copy.
  virtual std::string takeBody() { return body(); }
  virtual std::size_t bodyLength() const = 0;
  // Writes the body unchanged to the full path (whole, then renamed into place).
  // Returns the bytes written, above 0 on success.
  virtual long saveBodyToFile(const std::string& fullPath) = 0;
  // The other way to keep a body streamed to its download target: the file it
  // streamed into (beside the target, under a temporary name) is handed over
  // as it is, unsynced, and the request no longer removes it. Returns its
  // full path, with savedMd5() set as by a save; "" when the client holds no
  // such file, and the body is then untouched. Saves one rename per file.
  virtual std::string releaseBodyFile() { return {}; }
  // Inflates the body as one zlib stream and writes the result the same way.
  // Returns 0 and writes nothing when the stream is damaged, cut off, or
  // inflates past the inflate limit.
  virtual long unzipBodyToFile(const std::string& fullPath) = 0;
  // With setSaveDigest: the lower-case hexadecimal MD5 of what the latest
  // successful save wrote (the body, or the inflated bytes). Empty when it was
  // not asked for or the client cannot tell.
  virtual std::string savedMd5() const { return {}; }
  // True when the latest write of the body, as it arrived or by a save, failed
  // because the storage is full (no space left, or the quota used up).
  virtual bool storageFull() const { return false; }
  // A header of the final answer, by name in any case, "" when it had none.
  virtual std::string responseHeader(const std::string& name) const {
    (void)name;
    return "";
  }
  // After a "failed" event of a request with a download target: moves the
  // body received so far (the whole of it, for a continued body) to
  // partialPath, replacing what stood there, and returns its bytes. 0 when
  // there are none or the client cannot keep them; partialPath is then left
  // as it was.
  virtual std::uint64_t keepPartialBody(const std::string& partialPath) {
    (void)partialPath;
    return 0;
  }
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual std::shared_ptr<HttpRequest> createRequest(const std::string& url, HttpMethod method,
                                                     HttpCallback callback) = 0;
  virtual bool offersUnzipToFile() const = 0;
  // Main-loop integration: deliver every event that is ready now.
  virtual void pump() = 0;
  // Block until network activity or until the clock reaches deadline, whichever
  // is first. The sim client advances its virtual clock instead of sleeping.
  virtual void waitUntil(double deadline) = 0;
};

}  // namespace preflight
