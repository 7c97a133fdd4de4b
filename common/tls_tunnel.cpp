#include "tls_tunnel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "line_errors.h"

namespace serialcomm {

namespace {

using Clock = std::chrono::steady_clock;

std::string OpenSslReason() {
  const unsigned long e = ERR_peek_last_error();
  if (e == 0) return "unknown error";
  const char* r = ERR_reason_error_string(e);
  return r ? r : "error " + std::to_string(e);
}

// OpenSSL writes to the socket with write(): a server that has gone would
// raise SIGPIPE and end the program. Held back on this thread while OpenSSL
// writes, and a SIGPIPE raised meanwhile is taken away before it is let go.
class NoSigpipe {
 public:
  NoSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~NoSigpipe() {
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) &&
        !sigismember(&old_, SIGPIPE)) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;

 private:
  sigset_t pipe_, old_;
};

// What the handshake saw that its return value does not tell.
struct Handshake {
  bool certRequested = false;               // the server asked us for a certificate
  std::optional<Clock::time_point> ticket;  // when the first session ticket came
};

int ExIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

int OnCertRequest(SSL*, void* arg) {
  static_cast<Handshake*>(arg)->certRequested = true;
  return 1;
}

// Contexts (the files loaded and checked by OpenSSL) kept for the process's
// life, so reopening a port does not read and parse them again. Keys carry
// each file's identity and change time: edited, replaced or removed files
// are read anew.
struct Caches {
  std::mutex mutex;
  std::map<std::string, SSL_CTX*> contexts;
};

Caches& TheCaches() {
  static Caches* caches = new Caches;  // never destroyed: tunnels may outlive statics
  return *caches;
}

constexpr std::size_t kCacheEntries = 32;

int OnNewSession(SSL* ssl, SSL_SESSION*) {
  auto* h = static_cast<Handshake*>(SSL_get_ex_data(ssl, ExIndex()));
  if (h && !h->ticket) h->ticket = Clock::now();
  return 0;  // not kept: ser2net does not resume sessions
}

// A key with a passphrase is never asked for on a terminal: it fails.
int NoPassphrase(char*, int, int, void*) {
  return 0;
}

bool IsClientCertAlert(int reason) {
  switch (reason) {
    case SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED:
    case SSL_R_SSLV3_ALERT_BAD_CERTIFICATE:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_UNKNOWN:
    case SSL_R_SSLV3_ALERT_UNSUPPORTED_CERTIFICATE:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_REVOKED:
    case SSL_R_TLSV1_ALERT_UNKNOWN_CA:
    case SSL_R_TLSV1_ALERT_ACCESS_DENIED:
    case SSL_R_TLSV1_ALERT_DECRYPT_ERROR:
      return true;
    default:
      return false;
  }
}

bool IsNotTls(int reason) {
  return reason == SSL_R_WRONG_VERSION_NUMBER || reason == SSL_R_UNKNOWN_PROTOCOL ||
         reason == SSL_R_PACKET_LENGTH_TOO_LONG || reason == SSL_R_RECORD_LENGTH_MISMATCH;
}

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string KeyModeProblem(const struct stat& st, const std::string& path) {
  if (!(st.st_mode & (S_IRWXG | S_IRWXO))) return "";
  return "permissions " + ModeText(st.st_mode) + " for '" + path +
         "' are too open: a private key must not be accessible by others; it is not used "
         "(chmod 600 '" +
         path + "')";
}

// A CA bundle is a few hundred KiB at most; a file far larger is no
// certificate or key, and is not read into memory.
constexpr off_t kMaxPemFile = 4 * 1024 * 1024;

enum class FileKind { kCa, kCert, kKey };

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kCa:
      return "CA file";
    case FileKind::kCert:
      return "client certificate";
    case FileKind::kKey:
      return "private key";
  }
  return "";
}

// A file's text, read from the one descriptor that was checked, so a file
// swapped in after the check is never the one used.
struct PemFile {
  std::string path;  // as shown to people; empty = none
  std::string text;
  std::string stamp;  // identity, size and change time, for the context cache
  int error = 0;      // with a problem: errno of a failed call, else EINVAL
};

// Opens name (absolute, or in the directory open as dirFd), checks what was
// opened and reads it. Any file must be a regular one (never a device or a
// pipe, which are not even opened); a key must be its owner's alone, and
// belong to us or root. inFilesDir: a default file from the files folder,
// which must be ours and not writable by others, since whoever can change
// ca.pem can pose as any server. Returns the problem, or "" with out filled.
// missing is set instead when the file does not exist and missing is given.
std::string ReadPem(int dirFd, const std::string& name, const std::string& shown, FileKind kind,
                    bool inFilesDir, PemFile& out, bool* missing = nullptr) {
  const std::string what = KindName(kind);
  out.error = EINVAL;
  auto cannot = [&] {
    out.error = errno;
    return "cannot read " + what + " " + shown + ": " + std::strerror(errno);
  };
  struct stat before, st;
  if (::fstatat(dirFd, name.c_str(), &before, 0) != 0) {
    if (missing && errno == ENOENT) {
      *missing = true;
      return "";
    }
    return cannot();
  }
  if (!S_ISREG(before.st_mode)) return what + " " + shown + " is not a regular file";
  const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return cannot();
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const uid_t me = geteuid();
  if (::fstat(fd, &st) != 0) return cannot();
  if (st.st_dev != before.st_dev || st.st_ino != before.st_ino) {
    return what + " " + shown + " was replaced while it was being opened";
  }
  if (inFilesDir && st.st_uid != me) {
    return shown + " belongs to user " + std::to_string(st.st_uid) + ", not to you";
  }
  if (inFilesDir && (st.st_mode & (S_IWGRP | S_IWOTH))) {
    return shown + " can be written by other users (mode " + ModeText(st.st_mode) + ")";
  }
  if (kind == FileKind::kKey) {
    if (st.st_uid != me && st.st_uid != 0) {
      return "private key " + shown + " belongs to user " + std::to_string(st.st_uid) +
             ", not to you; it is not used";
    }
    if (auto p = KeyModeProblem(st, shown); !p.empty()) return p;
  }
  if (st.st_size > kMaxPemFile) return what + " " + shown + " is too large to be one";
  std::string text;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cannot();
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > static_cast<std::size_t>(kMaxPemFile)) {
      return what + " " + shown + " is too large to be one";
    }
  }
  out.error = 0;
  out.path = shown;
  out.text = std::move(text);
  out.stamp = shown + "@" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
              std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
              std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
              std::to_string(st.st_ctim.tv_nsec);
  return "";
}

// The folder of default files, opened once and checked as the map directory
// is: a directory (not a link to one) that is ours and that no one else can
// write to. -1 with the problem, or with "" when there is no such folder.
int OpenFilesDir(const std::string& dir, std::string& problem) {
  problem.clear();
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    struct stat lst;
    if (e == ENOENT) return -1;
    if ((e == ELOOP || e == ENOTDIR) && ::lstat(dir.c_str(), &lst) == 0) {
      problem = S_ISLNK(lst.st_mode) ? dir + " is a symbolic link, not a directory"
                                     : dir + " is not a directory";
    } else {
      problem = dir + ": " + std::strerror(e);
    }
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    problem = dir + ": " + std::strerror(errno);
  } else if (st.st_uid != geteuid()) {
    problem = dir + " belongs to user " + std::to_string(st.st_uid) + ", not to you";
  } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    problem = dir + " can be written by other users (mode " + ModeText(st.st_mode) + ")";
  }
  if (!problem.empty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A memory BIO over text, freed with the object.
struct MemBio {
  explicit MemBio(const std::string& text)
      : bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))) {}
  ~MemBio() { BIO_free(bio); }
  MemBio(const MemBio&) = delete;
  MemBio& operator=(const MemBio&) = delete;
  BIO* bio;
};

// A PEM read that stopped at the end of the text left "no start line"
// behind: that is the normal end, not an error.
bool EndOfPem() {
  const unsigned long e = ERR_peek_last_error();
  if (ERR_GET_LIB(e) != ERR_LIB_PEM || ERR_GET_REASON(e) != PEM_R_NO_START_LINE) return false;
  ERR_clear_error();
  return true;
}

// Every certificate of the CA file becomes a trust anchor.
bool UseCaText(SSL_CTX* ctx, const std::string& text) {
  MemBio in(text);
  if (!in.bio) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  int count = 0;
  while (X509* x = PEM_read_bio_X509(in.bio, nullptr, NoPassphrase, nullptr)) {
    const int ok = X509_STORE_add_cert(store, x);
    X509_free(x);
    if (ok != 1) return false;
    ++count;
  }
  if (!EndOfPem()) return false;
  if (count == 0) {
    ERR_raise(ERR_LIB_PEM, PEM_R_NO_START_LINE);
    return false;
  }
  return true;
}

// The client certificate, then any chain certificates after it in the file.
bool UseCertText(SSL_CTX* ctx, const std::string& text) {
  MemBio in(text);
  if (!in.bio) return false;
  X509* leaf = PEM_read_bio_X509_AUX(in.bio, nullptr, NoPassphrase, nullptr);
  if (!leaf) return false;
  const int ok = SSL_CTX_use_certificate(ctx, leaf);
  X509_free(leaf);
  if (ok != 1 || SSL_CTX_clear_chain_certs(ctx) != 1) return false;
  while (X509* x = PEM_read_bio_X509(in.bio, nullptr, NoPassphrase, nullptr)) {
    if (SSL_CTX_add0_chain_cert(ctx, x) != 1) {
      X509_free(x);
      return false;
    }
  }
  return EndOfPem();
}

bool UseKeyText(SSL_CTX* ctx, const std::string& text) {
  MemBio in(text);
  if (!in.bio) return false;
  EVP_PKEY* key = PEM_read_bio_PrivateKey(in.bio, nullptr, NoPassphrase, nullptr);
  if (!key) return false;
  const int ok = SSL_CTX_use_PrivateKey(ctx, key);
  EVP_PKEY_free(key);
  return ok == 1;
}

struct Failure {
  int code = 0;
  std::string reason;
};

// Why a handshake (or the server's first word after it) failed.
Failure Classify(SSL* ssl, int sslError, const Handshake& h, bool haveCert, const NetAddress& a) {
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) {
    if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
      return {EPROTO, "name does not match: the server's certificate is not for " + a.host};
    }
    return {EPROTO,
            std::string("certificate not trusted (") + X509_verify_cert_error_string(verify) + ")"};
  }
  const unsigned long e = ERR_peek_last_error();
  const int reason = e && ERR_GET_LIB(e) == ERR_LIB_SSL ? ERR_GET_REASON(e) : 0;
  const std::string missing =
      "client certificate rejected: the server asks for one and none is set (cert= and key=, or "
      "tls/client.pem and tls/client.key in the map directory)";
  if (IsClientCertAlert(reason) ||
      (reason == SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE && h.certRequested)) {
    return {EPROTO, haveCert ? "client certificate rejected (" + OpenSslReason() + ")" : missing};
  }
  if (IsNotTls(reason)) return {EPROTO, "not a TLS server (" + OpenSslReason() + ")"};
  const bool dropped = sslError == SSL_ERROR_ZERO_RETURN ||
                       (sslError == SSL_ERROR_SYSCALL && e == 0) ||
                       reason == SSL_R_UNEXPECTED_EOF_WHILE_READING;
  if (dropped && h.certRequested) {
    return {EPROTO,
            haveCert ? "client certificate rejected (the server closed the connection)" : missing};
  }
  if (dropped) return {ECONNRESET, "the server closed the connection during the TLS handshake"};
  return {EPROTO, "TLS handshake failed (" + OpenSslReason() + ")"};
}

}  // namespace

std::string KeyFileProblem(const std::string& path) {
  PemFile unused;
  return ReadPem(AT_FDCWD, path, path, FileKind::kKey, false, unused);
}

std::unique_ptr<TlsTunnel> TlsTunnel::Connect(int tcpFd, const NetAddress& a,
                                              const std::string& filesDir,
                                              Clock::time_point deadline, const Wait& wait,
                                              int& errorCode, std::string& reason) {
  NoSigpipe quiet;
  std::unique_ptr<TlsTunnel> t(new TlsTunnel());
  t->tcpFd_ = tcpFd;
  auto fail = [&](int code, const std::string& why) -> std::unique_ptr<TlsTunnel> {
    errorCode = code;
    reason = why;
    ERR_clear_error();
    return nullptr;  // t's destructor closes what it holds
  };

  // The files: what the entry names, else the defaults that exist. Each is
  // read once, from the descriptor its checks were made on; a cached
  // context is used only when every file is still the one it was made from.
  PemFile ca, cert, key;
  auto refuse = [&](const PemFile& f, const std::string& why) { return fail(f.error, why); };
  if (!a.caFile.empty()) {
    if (auto p = ReadPem(AT_FDCWD, a.caFile, a.caFile, FileKind::kCa, false, ca); !p.empty())
      return refuse(ca, p);
  }
  if (!a.certFile.empty() && !a.keyFile.empty()) {
    if (auto p = ReadPem(AT_FDCWD, a.certFile, a.certFile, FileKind::kCert, false, cert);
        !p.empty())
      return refuse(cert, p);
    if (auto p = ReadPem(AT_FDCWD, a.keyFile, a.keyFile, FileKind::kKey, false, key); !p.empty())
      return refuse(key, p);
  } else if (!a.certFile.empty() || !a.keyFile.empty()) {
    return fail(EINVAL, "a client certificate needs its key: give cert= and key= together");
  }
  const bool wantCa = a.caFile.empty(), wantClient = a.certFile.empty();
  if (!filesDir.empty() && (wantCa || wantClient)) {
    std::string problem;
    const int dirFd = OpenFilesDir(filesDir, problem);
    if (!problem.empty()) return fail(EPERM, problem);
    if (dirFd >= 0) {
      struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
      } closer{dirFd};
      const std::string dir = filesDir + "/";
      bool noCa = false, noCert = false, noKey = false;
      if (wantCa) {
        if (auto p = ReadPem(dirFd, "ca.pem", dir + "ca.pem", FileKind::kCa, true, ca, &noCa);
            !p.empty())
          return refuse(ca, p);
      }
      if (wantClient) {
        if (auto p = ReadPem(dirFd, "client.pem", dir + "client.pem", FileKind::kCert, true, cert,
                             &noCert);
            !p.empty())
          return refuse(cert, p);
        if (auto p =
                ReadPem(dirFd, "client.key", dir + "client.key", FileKind::kKey, true, key, &noKey);
            !p.empty())
          return refuse(key, p);
        // One of the pair alone is a mistake, not "no client certificate".
        if (noCert != noKey) {
          const std::string absent = dir + (noCert ? "client.pem" : "client.key");
          return fail(ENOENT, "cannot read " +
                                  std::string(noCert ? "client certificate " : "private key ") +
                                  absent + ": " + std::strerror(ENOENT));
        }
      }
    }
  }
  const std::string ctxKey = (ca.path.empty() ? "-" : ca.stamp) + "|" +
                             (cert.path.empty() ? "-" : cert.stamp) + "|" +
                             (key.path.empty() ? "-" : key.stamp);
  Caches& caches = TheCaches();
  {
    std::lock_guard<std::mutex> lock(caches.mutex);
    if (auto it = caches.contexts.find(ctxKey); it != caches.contexts.end()) {
      SSL_CTX_up_ref(it->second);
      t->ctx_ = it->second;
    }
  }
  if (!t->ctx_) {
    ERR_clear_error();
    t->ctx_ = SSL_CTX_new(TLS_client_method());
    if (!t->ctx_) return fail(ENOMEM, "TLS: " + OpenSslReason());
    SSL_CTX_set_min_proto_version(t->ctx_, TLS1_2_VERSION);
    SSL_CTX_set_verify(t->ctx_, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_passwd_cb(t->ctx_, NoPassphrase);
    SSL_CTX_set_session_cache_mode(t->ctx_, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
    SSL_CTX_sess_set_new_cb(t->ctx_, OnNewSession);
    if (!ca.path.empty()) {
      if (!UseCaText(t->ctx_, ca.text)) {
        return fail(EINVAL, "cannot use CA file " + ca.path + " (" + OpenSslReason() + ")");
      }
    } else if (SSL_CTX_set_default_verify_paths(t->ctx_) != 1) {
      return fail(EINVAL,
                  "cannot load the system's trusted certificates (" + OpenSslReason() + ")");
    }
    if (!cert.path.empty()) {
      if (!UseCertText(t->ctx_, cert.text)) {
        return fail(EINVAL,
                    "cannot use client certificate " + cert.path + " (" + OpenSslReason() + ")");
      }
      if (!UseKeyText(t->ctx_, key.text)) {
        return fail(EINVAL, "cannot use private key " + key.path + " (" + OpenSslReason() + ")");
      }
      if (SSL_CTX_check_private_key(t->ctx_) != 1) {
        return fail(EINVAL, "private key " + key.path + " does not belong to " + cert.path);
      }
    }
    std::lock_guard<std::mutex> lock(caches.mutex);
    if (caches.contexts.size() >= kCacheEntries) {
      for (auto& [k, v] : caches.contexts) SSL_CTX_free(v);
      caches.contexts.clear();
    }
    if (!caches.contexts.count(ctxKey)) {
      SSL_CTX_up_ref(t->ctx_);
      caches.contexts[ctxKey] = t->ctx_;
    }
  }

  t->ssl_ = SSL_new(t->ctx_);
  if (!t->ssl_ || SSL_set_fd(t->ssl_, tcpFd) != 1) return fail(ENOMEM, "TLS: " + OpenSslReason());
  SSL_set_mode(t->ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  X509_VERIFY_PARAM* param = SSL_get0_param(t->ssl_);
  in6_addr probe;
  const bool isIp = inet_pton(AF_INET, a.host.c_str(), &probe) == 1 ||
                    inet_pton(AF_INET6, a.host.c_str(), &probe) == 1;
  // Without the name to check, any certificate from the CA would pass.
  if (isIp) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, a.host.c_str()) != 1) {
      return fail(EINVAL, "cannot check the server's certificate for " + a.host);
    }
  } else {
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (a.host.empty() || X509_VERIFY_PARAM_set1_host(param, a.host.c_str(), 0) != 1) {
      return fail(EINVAL, "cannot check the server's certificate for " + a.host);
    }
    SSL_set_tlsext_host_name(t->ssl_, a.host.c_str());
  }
  Handshake h;
  SSL_set_ex_data(t->ssl_, ExIndex(), &h);
  SSL_set_cert_cb(t->ssl_, OnCertRequest, &h);

  // Waits for the socket as OpenSSL asked; false when the time is up.
  auto waitFor = [&](int sslError, Clock::time_point until, bool& timedOut) {
    const int left = RemainingMs(until);
    timedOut = left == 0;
    if (timedOut) return false;
    const int w = wait(tcpFd, sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN, left);
    if (w < 0 && errno != EINTR) return false;
    return true;
  };

  for (;;) {
    ERR_clear_error();
    const int r = SSL_connect(t->ssl_);
    if (r == 1) break;
    const int e = SSL_get_error(t->ssl_, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      bool timedOut = false;
      if (waitFor(e, deadline, timedOut)) continue;
      if (timedOut) return fail(ETIMEDOUT, std::strerror(ETIMEDOUT));
      return fail(errno, std::strerror(errno));
    }
    const Failure f = Classify(t->ssl_, e, h, !cert.path.empty(), a);
    return fail(f.code, f.reason);
  }

  // TLS 1.3 finishes the handshake before the server has judged our
  // certificate: its verdict comes next. A server checks a certificate it
  // got before it sends its session tickets, so with ours sent the first
  // ticket (or data) is the yes, and an alert or a close the no. Without
  // one, a server may send tickets and close after them (ser2net does): then
  // only data says yes, or no close within 200 ms of the ticket. Silence
  // accepts after a second at most.
  std::vector<std::uint8_t> early;
  if (h.certRequested && SSL_version(t->ssl_) >= TLS1_3_VERSION) {
    const auto until = std::min(deadline, Clock::now() + std::chrono::milliseconds(1000));
    std::uint8_t buf[4096];
    for (;;) {
      ERR_clear_error();
      const int r = SSL_read(t->ssl_, buf, sizeof buf);
      if (r > 0) {
        early.assign(buf, buf + r);
        break;
      }
      const int e = SSL_get_error(t->ssl_, r);
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        if (h.ticket && !cert.path.empty()) break;
        auto stop = until;
        if (h.ticket) stop = std::min(stop, *h.ticket + std::chrono::milliseconds(200));
        bool timedOut = false;
        if (waitFor(e, stop, timedOut)) continue;
        if (timedOut) break;
        return fail(errno, std::strerror(errno));
      }
      const Failure f = Classify(t->ssl_, e, h, !cert.path.empty(), a);
      return fail(f.code, f.reason);
    }
  }
  SSL_set_ex_data(t->ssl_, ExIndex(), nullptr);
  SSL_set_cert_cb(t->ssl_, nullptr, nullptr);

  t->description_ = std::string(SSL_get_version(t->ssl_)) + " (" +
                    SSL_CIPHER_get_name(SSL_get_current_cipher(t->ssl_)) +
                    "), server certificate checked for " + a.host +
                    (cert.path.empty() ? ", no client certificate"
                     : h.certRequested ? ", client certificate " + cert.path + " accepted"
                                       : ", client certificate not asked for");

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
    return fail(errno, std::strerror(errno));
  }
  t->plainFd_ = pair[0];
  t->innerFd_ = pair[1];
  t->stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (t->stopFd_ < 0) return fail(errno, std::strerror(errno));
  if (!early.empty() && ::send(t->innerFd_, early.data(), early.size(), MSG_NOSIGNAL) !=
                            static_cast<ssize_t>(early.size())) {
    return fail(EIO, std::strerror(EIO));
  }
  try {
    t->pump_ = std::thread([p = t.get()] { p->Pump(); });
  } catch (const std::system_error& e) {
    return fail(e.code().value(), e.what());
  }
  ERR_clear_error();
  return t;
}

void TlsTunnel::Pump() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);   // for this thread's life
  std::vector<std::uint8_t> toPlain, toServer;  // taken in, not yet passed on
  std::size_t toPlainDone = 0;
  std::uint8_t buf[16384];
  for (;;) {
    bool moved = false;
    short tcpEvents = 0;
    short innerEvents = 0;

    // Server to port.
    if (toPlain.empty()) {
      ERR_clear_error();
      const int r = SSL_read(ssl_, buf, sizeof buf);
      if (r > 0) {
        toPlain.assign(buf, buf + r);
        toPlainDone = 0;
        moved = true;
      } else {
        const int e = SSL_get_error(ssl_, r);
        if (e == SSL_ERROR_WANT_READ) {
          tcpEvents |= POLLIN;
        } else if (e == SSL_ERROR_WANT_WRITE) {
          tcpEvents |= POLLOUT;
        } else {
          break;  // closed or failed: the port sees the server go
        }
      }
    }
    if (!toPlain.empty()) {
      const ssize_t w = ::send(innerFd_, toPlain.data() + toPlainDone, toPlain.size() - toPlainDone,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w > 0) {
        toPlainDone += static_cast<std::size_t>(w);
        if (toPlainDone == toPlain.size()) toPlain.clear();
        moved = true;
      } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        innerEvents |= POLLOUT;
      } else if (!(w < 0 && errno == EINTR)) {
        break;
      }
    }

    // Port to server.
    if (toServer.empty()) {
      const ssize_t r = ::recv(innerFd_, buf, sizeof buf, MSG_DONTWAIT);
      if (r > 0) {
        toServer.assign(buf, buf + r);
        moved = true;
      } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        innerEvents |= POLLIN;
      } else if (!(r < 0 && errno == EINTR)) {
        break;
      }
    }
    if (!toServer.empty()) {
      ERR_clear_error();
      const int w = SSL_write(ssl_, toServer.data(), static_cast<int>(toServer.size()));
      if (w > 0) {
        toServer.erase(toServer.begin(), toServer.begin() + w);
        moved = true;
      } else {
        const int e = SSL_get_error(ssl_, w);
        if (e == SSL_ERROR_WANT_WRITE) {
          tcpEvents |= POLLOUT;
        } else if (e == SSL_ERROR_WANT_READ) {
          tcpEvents |= POLLIN;
        } else {
          break;
        }
      }
    }
    if (moved) continue;

    // A socket waited on for nothing is left out: its hang-up alone would
    // wake the poll again and again while the other side is full.
    pollfd p[3] = {{tcpEvents ? tcpFd_ : -1, tcpEvents, 0},
                   {innerEvents ? innerFd_ : -1, innerEvents, 0},
                   {stopFd_, POLLIN, 0}};
    if (::poll(p, 3, -1) < 0 && errno != EINTR) break;
    if (p[2].revents & POLLIN) return;  // closed by the port: the destructor says goodbye
  }
  // Server gone or stream broken: end of stream for the port.
  broken_ = true;
  ::shutdown(innerFd_, SHUT_RDWR);
}

TlsTunnel::~TlsTunnel() {
  if (pump_.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(stopFd_, &one, sizeof one);
    pump_.join();
  }
  if (ssl_) {
    NoSigpipe quiet;
    // close_notify, without waiting for the answer
    if (plainFd_ >= 0 && !broken_) SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  if (ctx_) SSL_CTX_free(ctx_);
  for (int fd : {tcpFd_, plainFd_, innerFd_, stopFd_})
    if (fd >= 0) ::close(fd);
}

}  // namespace serialcomm
