#include "midiin/rtmidiinput.h"

#include <QMetaObject>
#include <QObject>

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <iostream>
#include <string>

namespace
{

struct BackEndKind {
    RtMidi::Api api;
    const char *name;
};

// ALSA first: where both run, the indicator names the instrument as the
// sequencer does.
constexpr BackEndKind kBackEndKinds[] = {{RtMidi::LINUX_ALSA, "ALSA"}, {RtMidi::UNIX_JACK, "JACK"}};

// RtMidi reports through this instead of printing or throwing; a call that
// failed leaves `failed` set.
struct ErrorSink {
    bool failed = false;

    static void record(RtMidiError::Type type, const std::string &, void *sink)
    {
        if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
            static_cast<ErrorSink *>(sink)->failed = true;
    }
};

// libjack prints every failed attempt to reach a server; without a server
// that would be a line on the terminal every two seconds.
void quietJack(const char *) {}

void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

// RtMidi reports a back end that cannot start on std::cerr before any error
// callback can be set, and alsa-lib adds its own line: on a system without
// the sequencer or without a JACK server that would greet every start. Both
// are silenced while a connection is made, and only then.
class QuietWhileConnecting
{
  public:
    QuietWhileConnecting() : cerr_(std::cerr.rdbuf(nullptr)) { snd_lib_error_set_handler(quietAlsa); }
    ~QuietWhileConnecting()
    {
        snd_lib_error_set_handler(nullptr);
        std::cerr.rdbuf(cerr_);
    }
    QuietWhileConnecting(const QuietWhileConnecting &) = delete;
    QuietWhileConnecting &operator=(const QuietWhileConnecting &) = delete;

  private:
    std::streambuf *cerr_;
};

std::unique_ptr<RtMidiIn> makeIn(RtMidi::Api api, const QString &clientName, ErrorSink &sink)
{
    const QuietWhileConnecting quiet;
    try {
        auto in = std::make_unique<RtMidiIn>(api, clientName.toStdString());
        in->setErrorCallback(&ErrorSink::record, &sink);
        return in;
    } catch (const RtMidiError &) {
        return nullptr;
    }
}

ShortMessage toShortMessage(const std::vector<unsigned char> &bytes)
{
    ShortMessage m;
    if (bytes.empty() || bytes[0] < 0x80 || bytes[0] >= 0xF0)
        return m;
    m.status = bytes[0];
    m.data1 = bytes.size() > 1 ? std::uint8_t(bytes[1] & 0x7F) : 0;
    m.data2 = bytes.size() > 2 ? std::uint8_t(bytes[2] & 0x7F) : 0;
    return m;
}

} // namespace

struct RtMidiInput::Private {
    struct BackEnd {
        QString name;
        RtMidi::Api api;
        ErrorSink sink;
        std::unique_ptr<RtMidiIn> lister;
    };
    struct Connection {
        Private *owner = nullptr;
        MidiInPort port;
        ErrorSink sink;
        std::unique_ptr<RtMidiIn> in;
    };

    QString clientName;
    std::vector<std::unique_ptr<BackEnd>> backEnds;
    std::vector<std::unique_ptr<Connection>> connections;
    EventHandler handler;
    // Lives on the creating thread: messages played are queued to it.
    QObject receiver;

    static void played(double, std::vector<unsigned char> *bytes, void *userData)
    {
        const auto *connection = static_cast<const Connection *>(userData);
        const ShortMessage message = toShortMessage(*bytes);
        if (message.status == 0)
            return;
        Private *owner = connection->owner;
        MidiInEvent event{connection->port, message};
        QMetaObject::invokeMethod(
            &owner->receiver,
            [owner, event] {
                if (owner->handler)
                    owner->handler(event);
            },
            Qt::QueuedConnection);
    }

    BackEnd *backEnd(const QString &name)
    {
        for (auto &b : backEnds) {
            if (b->name == name)
                return b.get();
        }
        return nullptr;
    }
};

RtMidiInput::RtMidiInput(const QString &clientName, const QStringList &wanted) : d_(std::make_unique<Private>())
{
    d_->clientName = clientName;
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    for (const BackEndKind &kind : kBackEndKinds) {
        if (!wanted.contains(QLatin1String(kind.name)) ||
            std::find(compiled.begin(), compiled.end(), kind.api) == compiled.end())
            continue;
        auto backEnd = std::make_unique<Private::BackEnd>();
        backEnd->name = QLatin1String(kind.name);
        backEnd->api = kind.api;
        backEnd->lister = makeIn(kind.api, clientName, backEnd->sink);
        if (backEnd->lister)
            d_->backEnds.push_back(std::move(backEnd));
    }
}

RtMidiInput::~RtMidiInput()
{
    // Connections first: closing them stops the threads that deliver.
    d_->connections.clear();
    d_->backEnds.clear();
}

QStringList RtMidiInput::backEnds() const
{
    QStringList names;
    for (const auto &b : d_->backEnds)
        names.append(b->name);
    return names;
}

std::vector<MidiInPort> RtMidiInput::listPorts()
{
    std::vector<MidiInPort> ports;
    for (const auto &b : d_->backEnds) {
        const unsigned count = b->lister->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const std::string name = b->lister->getPortName(i);
            if (!name.empty())
                ports.push_back({b->name, QString::fromStdString(name)});
        }
    }
    return ports;
}

bool RtMidiInput::openPort(const MidiInPort &port)
{
    Private::BackEnd *backEnd = d_->backEnd(port.backEnd);
    if (!backEnd)
        return false;
    auto connection = std::make_unique<Private::Connection>();
    connection->owner = d_.get();
    connection->port = port;
    connection->in = makeIn(backEnd->api, d_->clientName, connection->sink);
    if (!connection->in)
        return false;

    // Port numbers are only good for the object that counted them, and change
    // as ports come and go: look the name up again on the new connection.
    const std::string wanted = port.name.toStdString();
    const unsigned count = connection->in->getPortCount();
    unsigned index = count;
    for (unsigned i = 0; i < count; ++i) {
        if (connection->in->getPortName(i) == wanted) {
            index = i;
            break;
        }
    }
    if (index == count || connection->sink.failed)
        return false;

    connection->in->setCallback(&Private::played, connection.get());
    connection->in->openPort(index, "in");
    if (connection->sink.failed || !connection->in->isPortOpen())
        return false;
    d_->connections.push_back(std::move(connection));
    return true;
}

void RtMidiInput::closePort(const MidiInPort &port)
{
    auto &connections = d_->connections;
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [&](const auto &connection) { return connection->port == port; }),
                      connections.end());
}

void RtMidiInput::setEventHandler(EventHandler handler)
{
    d_->handler = std::move(handler);
}
