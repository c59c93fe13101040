/*
 * Gives network tests a local peer whose answers they choose and whose view of the traffic they
 * can read back. TestCertificates::make produces the key material, a LoopbackService built with it
 * speaks HTTPS, and clientConfiguration gives the client the matching trust; without certificates
 * the service speaks plain HTTP. Both servers take a free port when constructed, so a test gets
 * the address from base(). Their handlers run from the Qt event loop, so the recorded state
 * changes only while that loop is being run.
 */
#pragma once

// A web service on the loopback interface for the crash upload and version check tests: a
// QHttpServer (optionally over TLS with a certificate made by openssl for the test) that records
// every request and answers the version path as told, and a raw QTcpServer that holds or resets
// its connections.

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// Holds its own copies, so that a test can look at the request after the handler has returned.
struct RecordedRequest {
    QByteArray method;
    QString path;
    QString rawQuery;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The header names in the order they arrived.
    std::vector<QByteArray> headerNames() const {
        std::vector<QByteArray> names;
        // Lower case makes a comparison independent of how the client spells the names.
        for (const auto& header : headers) names.push_back(header.first.toLower());
        return names;
    }
    // The first match wins when a header is repeated. A missing header and one with no value both
    // compare equal to an empty array.
    QByteArray header(const QByteArray& name) const {
        for (const auto& header : headers)
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) return header.second;
        return {};
    }
};

// A certificate authority and a server certificate for 127.0.0.1 signed by it, made in `folder`
// by the openssl command line.
struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;

    // The commands run in order, as the last one signs with the files the earlier ones wrote. The
    // result is empty when a command fails, which includes openssl not being installed, or when a
    // file does not parse. The folder stands in single quotes in the shell commands, so its path
    // must not contain one.
    static std::optional<TestCertificates> make(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        const std::string f = folder.string();
        const std::string quiet = " >/dev/null 2>&1";
        const std::string commands[] = {
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=QuorvelleTestCA -keyout '" +
                f + "/ca.key' -out '" + f + "/ca.pem'" + quiet,
            "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout '" + f +
                "/server.key' -out '" + f + "/server.csr'" + quiet,
            "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > '" + f + "/san.ext'",
            "openssl x509 -req -in '" + f + "/server.csr' -CA '" + f + "/ca.pem' -CAkey '" + f +
                "/ca.key' -CAcreateserial -days 2 -extfile '" + f + "/san.ext' -out '" + f +
                "/server.pem'" + quiet,
        };
        for (const auto& command : commands)
            if (std::system(command.c_str()) != 0) return std::nullopt;
        // A file that cannot be opened reads as empty bytes, which give a null certificate or key
        // and are caught by the isNull check.
        auto read = [&](const char* name) {
            std::ifstream file(folder / name, std::ios::binary);
            return QByteArray::fromStdString(
                std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
        };
        TestCertificates c;
        c.authority = QSslCertificate(read("ca.pem"));
        c.server = QSslCertificate(read("server.pem"));
        c.serverKey = QSslKey(read("server.key"), QSsl::Rsa);
        if (c.authority.isNull() || c.server.isNull() || c.serverKey.isNull()) return std::nullopt;
        return c;
    }

    // A client configuration that trusts the test authority only.
    QSslConfiguration clientConfiguration() const {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({authority});
        return configuration;
    }
};

class LoopbackService {
public:
    explicit LoopbackService(const TestCertificates* tls = nullptr) : tls_(tls != nullptr) {
        // Has to come before listen(), which sets up an encrypted or a plain server by what is
        // configured at that point.
        if (tls) server_.sslSetup(tls->server, tls->serverKey);
        // The route names no method, so a GET and a POST both arrive here. The answer is built
        // from the members at each request, so a later answerVersion takes effect without a new
        // route.
        server_.route(QStringLiteral("/api/version-pro.json"), [this](const QHttpServerRequest& r) {
            record(r);
            return QHttpServerResponse(versionMime_, versionBody_, versionStatus_);
        });
        server_.route(QStringLiteral("/api/crash-report-pro"), [this](const QHttpServerRequest& r) {
            record(r);
            return QHttpServerResponse(QHttpServerResponder::StatusCode::Ok);
        });
        // With no port given the system picks a free one; 0 means that listening failed.
        port_ = server_.listen(QHostAddress::LocalHost);
    }

    // Applies to the requests that follow. An argument left out goes back to its default, not to
    // the value of the previous call; before the first call the answer is status 200 with an empty
    // JSON object.
    void answerVersion(QByteArray body, QHttpServerResponder::StatusCode status =
                                            QHttpServerResponder::StatusCode::Ok,
                       QByteArray mime = "application/json") {
        versionBody_ = std::move(body);
        versionStatus_ = status;
        versionMime_ = std::move(mime);
    }

    QString base() const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "https" : "http").arg(port_);
    }
    quint16 port() const { return port_; }
    const std::vector<RecordedRequest>& requests() const { return requests_; }

private:
    void record(const QHttpServerRequest& request) {
        RecordedRequest r;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get: r.method = "GET"; break;
        case QHttpServerRequest::Method::Post: r.method = "POST"; break;
        default: r.method = "OTHER";
        }
        r.path = request.url().path();
        // FullyEncoded keeps the percent escapes, so %20 stays %20 and a test can check the
        // client's encoding.
        r.rawQuery = request.url().query(QUrl::FullyEncoded);
        r.headers = request.headers();
        r.body = request.body();
        requests_.push_back(std::move(r));
    }

    QHttpServer server_;
    bool tls_;
    quint16 port_ = 0;
    QByteArray versionBody_ = "{}";
    QHttpServerResponder::StatusCode versionStatus_ = QHttpServerResponder::StatusCode::Ok;
    QByteArray versionMime_ = "application/json";
    std::vector<RecordedRequest> requests_;
};

// Accepts connections and either never answers (until the client gives up) or resets them.
class RawService {
public:
    enum class Behaviour { hold, reset };

    explicit RawService(Behaviour behaviour) : behaviour_(behaviour) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                acceptedAt_ = std::chrono::steady_clock::now();
                if (behaviour_ == Behaviour::reset) {
                    // Waiting for the first bytes means the client has connected and begun to send
                    // before the connection drops.
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        socket->readAll();
                        socket->abort();
                        // The socket is still emitting the signal that runs this lambda, so its
                        // deletion is left to the event loop.
                        socket->deleteLater();
                    });
                } else {
                    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                     [socket] { socket->readAll(); });
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                        closedAt_ = std::chrono::steady_clock::now();
                        socket->deleteLater();
                    });
                }
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    int connections() const { return connections_; }
    // How long the client kept a held connection open; nothing while it is open.
    std::optional<std::chrono::milliseconds> heldFor() const {
        if (!closedAt_) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(*closedAt_ - acceptedAt_);
    }

private:
    Behaviour behaviour_;
    QTcpServer server_;
    int connections_ = 0;
    std::chrono::steady_clock::time_point acceptedAt_;
    std::optional<std::chrono::steady_clock::time_point> closedAt_;
};

}  // namespace qv::test
