// SPDX-License-Identifier: GPL-3.0-or-later
#include "midiin/rtmidiinput.h"

#include "practice/timesource.h"

#include <QMetaObject>
#include <QObject>

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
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

// The program's own JACK client for listing ports and watching the server:
// RtMidi's JACK client never notices that its server went away, so a server
// restarted would never be listed again. When this one is told the server
// shut down, every JACK connection is known to be dead; the next listing
// connects anew once a server answers.
//
// A JACK client maps the server's shared memory into the program (106 MB
// with jackd2's defaults, of which a desktop monitor counts most as
// resident), and the graph of every other JACK program shows it. So the
// client lasts only while a JACK keyboard is open, when its watch is needed;
// otherwise each listing opens one, asks, and lets it go (under 2 ms on a
// local server).
class JackWatch
{
  public:
    explicit JackWatch(QString clientName) : clientName_(std::move(clientName)) {}
    ~JackWatch() { drop(); }
    JackWatch(const JackWatch &) = delete;
    JackWatch &operator=(const JackWatch &) = delete;

    // A live client, connecting when there is none; null while no server
    // answers. `restarted` is set when the server went away since the last call.
    jack_client_t *client(bool &restarted)
    {
        restarted = false;
        if (client_ && gone_) {
            drop();
            restarted = true;
        }
        if (!client_) {
            const QuietWhileConnecting quiet;
            gone_ = false;
            client_ = jack_client_open(clientName_.toUtf8().constData(), JackNoStartServer, nullptr);
            if (client_)
                jack_on_shutdown(client_, &JackWatch::onShutdown, this);
        }
        return client_;
    }

    // Leaves the server while nothing needs watching.
    void drop()
    {
        if (client_)
            jack_client_close(client_);
        client_ = nullptr;
    }

  private:
    static void onShutdown(void *self) { static_cast<JackWatch *>(self)->gone_ = true; }

    QString clientName_;
    jack_client_t *client_ = nullptr;
    std::atomic<bool> gone_{false};
};

// Whether a JACK output port is connected to an input port of ours ("QuorVane:in",
// "QuorVane-01:in", as JACK names a second client of one name).
bool JackPortHeardByUs(jack_client_t *client, const QString &portName, const QString &clientName)
{
    jack_port_t *port = jack_port_by_name(client, portName.toUtf8().constData());
    if (!port)
        return false;
    const char **connections = jack_port_get_all_connections(client, port);
    if (!connections)
        return false;
    bool ours = false;
    for (int i = 0; connections[i] && !ours; ++i) {
        const QString peer = QString::fromUtf8(connections[i]);
        const QString peerClient = peer.section(QLatin1Char(':'), 0, 0);
        ours = peer.endsWith(QLatin1String(":in")) &&
               (peerClient == clientName || peerClient.startsWith(clientName + QLatin1Char('-')));
    }
    jack_free(connections);
    return ours;
}

// A sequencer handle for questions only, opened on first use and kept; null
// where the sequencer cannot be opened.
class AlsaQuery
{
  public:
    ~AlsaQuery()
    {
        if (seq_)
            snd_seq_close(seq_);
    }
    snd_seq_t *seq()
    {
        if (!tried_) {
            tried_ = true;
            const QuietWhileConnecting quiet;
            if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
                seq_ = nullptr;
        }
        return seq_;
    }

  private:
    snd_seq_t *seq_ = nullptr;
    bool tried_ = false;
};

// Whether one of our sequencer clients is subscribed to the ALSA port RtMidi
// names "client name:port name 24:0". True when that cannot be looked up:
// the connection is then kept as it is.
bool AlsaPortHeardByUs(AlsaQuery &alsa, const QString &portName, const QString &clientName)
{
    static const QRegularExpression address(QStringLiteral(" (\\d+):(\\d+)$"));
    const QRegularExpressionMatch m = address.match(portName);
    snd_seq_t *seq = m.hasMatch() ? alsa.seq() : nullptr;
    if (!seq)
        return true;
    snd_seq_addr_t root{};
    root.client = static_cast<unsigned char>(m.captured(1).toInt());
    root.port = static_cast<unsigned char>(m.captured(2).toInt());
    snd_seq_query_subscribe_t *query = nullptr;
    snd_seq_client_info_t *info = nullptr;
    snd_seq_query_subscribe_malloc(&query);
    snd_seq_client_info_malloc(&info);
    bool ours = false;
    if (query && info) {
        snd_seq_query_subscribe_set_root(query, &root);
        snd_seq_query_subscribe_set_type(query, SND_SEQ_QUERY_SUBS_READ);
        snd_seq_query_subscribe_set_index(query, 0);
        while (!ours && snd_seq_query_port_subscribers(seq, query) >= 0) {
            const snd_seq_addr_t *peer = snd_seq_query_subscribe_get_addr(query);
            ours = snd_seq_get_any_client_info(seq, peer->client, info) >= 0 &&
                   QString::fromUtf8(snd_seq_client_info_get_name(info)) == clientName;
            snd_seq_query_subscribe_set_index(query, snd_seq_query_subscribe_get_index(query) + 1);
        }
    }
    snd_seq_client_info_free(info);
    snd_seq_query_subscribe_free(query);
    return ours;
}

} // namespace

struct RtMidiInput::Private {
    struct BackEnd {
        QString name;
        RtMidi::Api api;
        ErrorSink sink;
        std::unique_ptr<RtMidiIn> lister; // ALSA's; JACK is listed by the watch
    };
    struct Connection {
        Private *owner = nullptr;
        MidiInPort port;
        ErrorSink sink;
        std::unique_ptr<RtMidiIn> in;
    };

    QString clientName;
    std::vector<std::unique_ptr<BackEnd>> backEnds;
    std::unique_ptr<JackWatch> jack;
    AlsaQuery alsa;
    std::vector<std::unique_ptr<Connection>> connections;
    EventHandler handler;
    // Lives on the creating thread: messages played are queued to it.
    QObject receiver;

    static void played(double, std::vector<unsigned char> *bytes, void *userData)
    {
        const auto *connection = static_cast<const Connection *>(userData);
        const std::int64_t arrived = SteadyNowUs();
        const ShortMessage message = toShortMessage(*bytes);
        if (message.status == 0)
            return;
        Private *owner = connection->owner;
        MidiInEvent event{connection->port, message, arrived};
        QMetaObject::invokeMethod(
            &owner->receiver,
            [owner, event] {
                if (owner->handler)
                    owner->handler(event);
            },
            Qt::QueuedConnection);
    }

    bool anyJackConnection() const
    {
        return std::any_of(connections.begin(), connections.end(),
                           [](const auto &c) { return c->port.backEnd == QLatin1String("JACK"); });
    }

    // The watch's client stays only while a JACK keyboard plays into us.
    void releaseJackUnlessNeeded()
    {
        if (jack && !anyJackConnection())
            jack->drop();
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

namespace
{

// Opens a connection of its own to `port` on `backEnd`; kept in `d` when it plays.
bool openConnection(RtMidiInput::Private &d, RtMidiInput::Private::BackEnd &backEnd, const MidiInPort &port)
{
    auto connection = std::make_unique<RtMidiInput::Private::Connection>();
    connection->owner = &d;
    connection->port = port;
    connection->in = makeIn(backEnd.api, d.clientName, connection->sink);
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

    connection->in->setCallback(&RtMidiInput::Private::played, connection.get());
    connection->in->openPort(index, "in");
    if (connection->sink.failed || !connection->in->isPortOpen())
        return false;
    d.connections.push_back(std::move(connection));
    return true;
}

} // namespace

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
        if (kind.api == RtMidi::UNIX_JACK) {
            d_->jack = std::make_unique<JackWatch>(clientName);
            d_->backEnds.push_back(std::move(backEnd));
            continue;
        }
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
    d_->jack.reset();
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
        if (b->api == RtMidi::UNIX_JACK) {
            listJack(ports);
            continue;
        }
        const unsigned count = b->lister->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const std::string name = b->lister->getPortName(i);
            if (!name.empty())
                ports.push_back({b->name, QString::fromStdString(name)});
        }
    }
    return ports;
}

// The watch's live client, or null while no JACK server answers. When the
// server went away since the last look, the JACK connections died with it.
// libjack cannot take down the port of a client whose server has gone (it
// crashes), so those are set aside, never closed: a few hundred bytes each
// time a JACK server ends under the program.
jack_client_t *RtMidiInput::jackClient()
{
    if (!d_->jack)
        return nullptr;
    bool restarted = false;
    jack_client_t *client = d_->jack->client(restarted);
    if (restarted) {
        // Not even at the program's end.
        static auto *deadWithTheirServer = new std::vector<std::unique_ptr<Private::Connection>>;
        auto &connections = d_->connections;
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->port.backEnd == QLatin1String("JACK")) {
                deadWithTheirServer->push_back(std::move(*it));
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    return client;
}

void RtMidiInput::listJack(std::vector<MidiInPort> &ports)
{
    jack_client_t *client = jackClient();
    if (!client)
        return;
    const char **names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    d_->releaseJackUnlessNeeded();
    if (!names)
        return;
    for (int i = 0; names[i]; ++i)
        ports.push_back({QStringLiteral("JACK"), QString::fromUtf8(names[i])});
    jack_free(names);
}

bool RtMidiInput::stillConnected(const MidiInPort &port)
{
    // The watch first: a restarted JACK server took its connections with it.
    const bool jack = port.backEnd == QLatin1String("JACK");
    if (jack && !d_->anyJackConnection())
        return false; // and no client is opened to say so
    jack_client_t *client = jack ? jackClient() : nullptr;
    const auto &connections = d_->connections;
    if (std::none_of(connections.begin(), connections.end(), [&](const auto &c) { return c->port == port; }))
        return false;
    if (jack)
        return client && JackPortHeardByUs(client, port.name, d_->clientName);
    return AlsaPortHeardByUs(d_->alsa, port.name, d_->clientName);
}

bool RtMidiInput::openPort(const MidiInPort &port)
{
    Private::BackEnd *backEnd = d_->backEnd(port.backEnd);
    if (!backEnd)
        return false;
    // A JACK connection is opened under the watch, which then stays: only it
    // learns that the server went away and took the connection with it.
    const bool jack = backEnd->api == RtMidi::UNIX_JACK;
    if (jack && !jackClient())
        return false;
    const bool opened = openConnection(*d_, *backEnd, port);
    if (jack && !opened)
        d_->releaseJackUnlessNeeded();
    return opened;
}

void RtMidiInput::closePort(const MidiInPort &port)
{
    auto &connections = d_->connections;
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [&](const auto &connection) { return connection->port == port; }),
                      connections.end());
    d_->releaseJackUnlessNeeded();
}

void RtMidiInput::setEventHandler(EventHandler handler)
{
    d_->handler = std::move(handler);
}
