// The web server: libmicrohttpd, one thread per connection, so that a
// request waiting for its program holds up no other. "/cgi-win/<name>.exe"
// runs that program of the programs folder; every other path is a static file
// of the document folder. One line per request goes to standard error:
// method, path, status, bytes, milliseconds; a program's standard error goes
// there too, as notices tagged with its request.
#ifndef QUILLOW_SERVER_HTTP_SERVER_H_
#define QUILLOW_SERVER_HTTP_SERVER_H_

#include <memory>
#include <string>
#include <vector>

#include "server/result.h"
#include "server/server_options.h"

namespace quillow::server {

class HttpServer {
 public:
  // Listens on the options' address and port and serves until destroyed.
  // refused_folders: real paths never served as static files (the drive
  // folders, the request folders' parent, the programs folder).
  // program_environment: the whole environment of every program.
  // A failure says why it cannot start.
  static Result<std::unique_ptr<HttpServer>> Start(const ServerOptions& options,
                                                   std::vector<std::string> refused_folders,
                                                   std::vector<std::string> program_environment);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The port it listens on (the one picked, for port 0).
  int port() const;
  // "http://127.0.0.1:8080/"
  std::string Url() const;

  struct State;

 private:
  explicit HttpServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_HTTP_SERVER_H_
