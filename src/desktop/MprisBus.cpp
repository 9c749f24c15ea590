/*
 * Exposes the player on the session bus through the MPRIS root and player interfaces, using GIO's
 * D-Bus API. StartMprisBus parses the introspection XML, records the calling thread and asks for
 * the well-known name. Once the bus is acquired, both interfaces are registered at one object path
 * with a shared vtable. Property reads pull a fresh MprisState through the state hook; method
 * calls and property writes become MprisCommand values for the run hook, and OpenUri goes to the
 * open hook. PublishMprisState compares each new state with the last published one and emits
 * PropertiesChanged and Seeked.
 */
#include "desktop/MprisBus.h"

#include "desktop/DesktopEntry.h"
#include "desktop/FileTypes.h"
#include "platform/Paths.h"

#include <gio/gio.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kBaseName = "org.mpris.MediaPlayer2.corvane";

// Parsed once into g_bus.node. The two interfaces are looked up in it by name, so those names must
// match kRootInterface and kPlayerInterface.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="Fullscreen" type="b" access="readwrite"/>
    <property name="CanSetFullscreen" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

// All of the bus state in one global instance, which the functions and callbacks below read and
// write.
struct Bus {
    MprisBusHooks hooks;
    // The thread that called StartMprisBus; the handlers refuse calls that arrive on any other
    // thread.
    std::thread::id owner;
    // The id from g_bus_own_name; nonzero means started, which StartMprisBus checks so that it
    // does not start twice.
    guint ownerId = 0;
    GDBusConnection* connection = nullptr;  // held while our objects are registered
    // Registration ids of the root and player interfaces, 0 when not registered.
    guint rootId = 0;
    guint playerId = 0;
    GDBusNodeInfo* node = nullptr;
    std::string wantedName;
    std::string heldName;
    // Set once the per-process name has been requested, so losing that name does not start another
    // round.
    bool triedInstanceName = false;
    // The last state sent out; PublishMprisState compares the next state with it.
    MprisState published;
};

Bus g_bus;

bool OnOwnerThread()
{
    return std::this_thread::get_id() == g_bus.owner;
}

// Tag texts are outside input: the bus takes valid UTF-8 only.
GVariant* Text(const std::string& s)
{
    // Invalid byte sequences are replaced, so a tag read from a file cannot make the string
    // variant invalid. g_variant_new_string copies the text, so the buffer is freed right away.
    gchar* valid = g_utf8_make_valid(s.c_str(), static_cast<gssize>(s.size()));
    GVariant* v = g_variant_new_string(valid);
    g_free(valid);
    return v;
}

GVariant* TextList(const std::vector<std::string>& items)
{
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const std::string& s : items)
        g_variant_builder_add_value(&b, Text(s));
    return g_variant_builder_end(&b);
}

GVariant* MetadataValue(const MprisMetadata& m)
{
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    // mpris:trackid must be an object path, so a track id that is not one is sent as kNoTrackId.
    // The other keys are left out only when the track id itself equals kNoTrackId.
    const char* track = g_variant_is_object_path(m.trackId.c_str()) ? m.trackId.c_str() : kNoTrackId;
    g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(track));
    if (m.trackId != kNoTrackId) {
        // A negative length is left out.
        if (m.lengthUs >= 0)
            g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(m.lengthUs));
        if (!m.title.empty())
            g_variant_builder_add(&b, "{sv}", "xesam:title", Text(m.title));
        if (!m.artist.empty())
            g_variant_builder_add(&b, "{sv}", "xesam:artist", TextList({m.artist}));
        if (!m.album.empty())
            g_variant_builder_add(&b, "{sv}", "xesam:album", Text(m.album));
        if (!m.url.empty())
            g_variant_builder_add(&b, "{sv}", "xesam:url", Text(m.url));
    }
    return g_variant_builder_end(&b);
}

// Maps a name to its player interface value. Everything comes from the given state except the rate
// limits and CanControl. An unknown name gives nullptr, which OnGetProperty reports as an unknown
// property.
GVariant* PlayerProperty(const std::string& name, const MprisState& s)
{
    if (name == "PlaybackStatus")
        return g_variant_new_string(PlaybackStatusName(s.playState));
    if (name == "LoopStatus")
        return g_variant_new_string(LoopStatusName(s.repeatMode));
    if (name == "Rate")
        return g_variant_new_double(s.rate);
    if (name == "Shuffle")
        return g_variant_new_boolean(s.shuffle);
    if (name == "Metadata")
        return MetadataValue(s.metadata);
    if (name == "Volume")
        return g_variant_new_double(s.volume);
    if (name == "Position")
        return g_variant_new_int64(s.positionUs);
    if (name == "MinimumRate")
        return g_variant_new_double(MprisMinimumRate());
    if (name == "MaximumRate")
        return g_variant_new_double(MprisMaximumRate());
    if (name == "CanGoNext")
        return g_variant_new_boolean(s.canGoNext);
    if (name == "CanGoPrevious")
        return g_variant_new_boolean(s.canGoPrevious);
    if (name == "CanPlay")
        return g_variant_new_boolean(s.canPlay);
    if (name == "CanPause")
        return g_variant_new_boolean(s.canPause);
    if (name == "CanSeek")
        return g_variant_new_boolean(s.canSeek);
    if (name == "CanControl")
        return g_variant_new_boolean(TRUE);
    return nullptr;
}

GVariant* RootProperty(const std::string& name)
{
    if (name == "CanQuit" || name == "CanRaise")
        return g_variant_new_boolean(TRUE);
    if (name == "Fullscreen" || name == "CanSetFullscreen" || name == "HasTrackList")
        return g_variant_new_boolean(FALSE);
    if (name == "Identity")
        return g_variant_new_string("Corvane");
    // The desktop id without its .desktop suffix, matching kDesktopId.
    if (name == "DesktopEntry")
        return g_variant_new_string("corvane");
    if (name == "SupportedUriSchemes")
        return TextList({"file", "http", "https"});
    if (name == "SupportedMimeTypes")
        return TextList(SupportedMimeTypes());
    return nullptr;
}

MprisState CurrentState()
{
    // Without a state hook, as after StopMprisBus, a default MprisState is used.
    return g_bus.hooks.state ? g_bus.hooks.state() : MprisState{};
}

void Run(const std::optional<MprisCommand>& command)
{
    // An empty optional runs nothing; the method call is still answered with success.
    if (command && g_bus.hooks.run)
        g_bus.hooks.run(*command);
}

void ReturnError(GDBusMethodInvocation* invocation, GQuark domain, int code, const char* text)
{
    g_dbus_method_invocation_return_error_literal(invocation, domain, code, text);
}

void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
                  const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    // The hooks work on the player's own state, so a call delivered on any other thread is refused
    // rather than run there.
    if (!OnOwnerThread()) {
        ReturnError(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "Called outside the player's main loop");
        return;
    }
    const std::string method = methodName;
    const MprisState state = CurrentState();
    if (g_str_equal(interfaceName, kPlayerInterface)) {
        if (method == "Seek") {
            gint64 offset = 0;
            g_variant_get(parameters, "(x)", &offset);
            Run(CommandOfSeek(offset, state));
        } else if (method == "SetPosition") {
            const gchar* track = nullptr;
            gint64 position = 0;
            // The &o and &s formats borrow strings from the parameters variant; they are used
            // before this handler returns.
            g_variant_get(parameters, "(&ox)", &track, &position);
            Run(CommandOfSetPosition(track, position, state));
        } else if (method == "OpenUri") {
            const gchar* uri = nullptr;
            g_variant_get(parameters, "(&s)", &uri);
            const std::optional<std::string> entry = EntryOfUri(uri);
            if (!entry) {
                ReturnError(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "Unsupported address");
                return;
            }
            // An entry that begins with '/' is a local path and must exist; other entries, such as
            // stream addresses, are passed on as they are.
            if (entry->front() == '/' && !PathExists(*entry)) {
                ReturnError(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FILE_NOT_FOUND, "No such file");
                return;
            }
            if (g_bus.hooks.open)
                g_bus.hooks.open(*entry);
        } else {
            // Every other player method goes through CommandOfMethod with the current state.
            Run(CommandOfMethod(method, state));
        }
    } else {
        // Raise and Quit of the root interface are mapped the same way.
        Run(CommandOfMethod(method, state));
    }
    // Every call not refused above gets an empty reply, whether or not a command was run.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
                        const gchar* propertyName, GError** error, gpointer)
{
    if (!OnOwnerThread()) {
        g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "Called outside the player's main loop");
        return nullptr;
    }
    // Root properties need no state; each player property read fetches a fresh state.
    GVariant* value = g_str_equal(interfaceName, kRootInterface) ? RootProperty(propertyName)
                                                                 : PlayerProperty(propertyName, CurrentState());
    if (!value)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", propertyName);
    return value;
}

gboolean OnSetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
                       const gchar* propertyName, GVariant* value, GError** error, gpointer)
{
    if (!OnOwnerThread()) {
        g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "Called outside the player's main loop");
        return FALSE;
    }
    const std::string name = propertyName;
    if (g_str_equal(interfaceName, kRootInterface))
        return name == "Fullscreen";  // cannot be set: no effect
    // Writes become commands for the run hook, just like method calls; the published state changes
    // only when a later PublishMprisState sends it.
    const MprisState state = CurrentState();
    if (name == "LoopStatus")
        Run(CommandOfLoopStatus(g_variant_get_string(value, nullptr), state));
    else if (name == "Shuffle")
        Run(CommandOfShuffle(g_variant_get_boolean(value), state));
    else if (name == "Volume")
        Run(CommandOfVolume(g_variant_get_double(value), state));
    else if (name == "Rate")
        Run(CommandOfRate(g_variant_get_double(value), state));
    else {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "Property %s is read-only", propertyName);
        return FALSE;
    }
    return TRUE;
}

// One vtable serves both interfaces, and each handler branches on the interface name.
const GDBusInterfaceVTable kVTable = {OnMethodCall, OnGetProperty, OnSetProperty, {}};

void UnregisterObjects()
{
    // Without a connection nothing was registered, so there is nothing to release.
    if (!g_bus.connection)
        return;
    if (g_bus.rootId)
        g_dbus_connection_unregister_object(g_bus.connection, g_bus.rootId);
    if (g_bus.playerId)
        g_dbus_connection_unregister_object(g_bus.connection, g_bus.playerId);
    g_bus.rootId = g_bus.playerId = 0;
    // Drops the reference taken in OnBusAcquired.
    g_object_unref(g_bus.connection);
    g_bus.connection = nullptr;
}

void OnBusAcquired(GDBusConnection* connection, const gchar*, gpointer)
{
    // The objects are already registered on a held connection, so the existing ids are kept.
    if (g_bus.connection)
        return;
    g_bus.rootId = g_dbus_connection_register_object(connection, kObjectPath,
                                                     g_dbus_node_info_lookup_interface(g_bus.node, kRootInterface),
                                                     &kVTable, nullptr, nullptr, nullptr);
    g_bus.playerId = g_dbus_connection_register_object(
        connection, kObjectPath, g_dbus_node_info_lookup_interface(g_bus.node, kPlayerInterface), &kVTable, nullptr,
        nullptr, nullptr);
    // The reference is kept so that signals can be emitted and the objects unregistered later.
    g_bus.connection = G_DBUS_CONNECTION(g_object_ref(connection));
}

void OnNameAcquired(GDBusConnection*, const gchar* name, gpointer)
{
    g_bus.heldName = name;
}

void OwnName(const std::string& name);

void OnNameLost(GDBusConnection* connection, const gchar*, gpointer)
{
    g_bus.heldName.clear();
    // Another copy of the player holds the plain name: take our own.
    if (connection && !g_bus.triedInstanceName) {
        g_bus.triedInstanceName = true;
        UnregisterObjects();
        g_bus_unown_name(g_bus.ownerId);
        g_bus.ownerId = 0;
        OwnName(std::string(kBaseName) + ".instance" + std::to_string(getpid()));
    }
}

void OwnName(const std::string& name)
{
    g_bus.wantedName = name;
    // DO_NOT_QUEUE makes a name that is already taken fail at once through OnNameLost, instead of
    // waiting for it to be released.
    g_bus.ownerId = g_bus_own_name(G_BUS_TYPE_SESSION, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                   OnBusAcquired, OnNameAcquired, OnNameLost, nullptr, nullptr);
}

void Emit(const char* interfaceName, const char* signal, GVariant* parameters)
{
    GError* error = nullptr;
    // A null destination broadcasts the signal; an emit error is freed and ignored.
    g_dbus_connection_emit_signal(g_bus.connection, nullptr, kObjectPath, interfaceName, signal, parameters, &error);
    if (error)
        g_error_free(error);
}

}  // namespace

bool StartMprisBus(const MprisBusHooks& hooks)
{
    if (g_bus.ownerId)
        return true;
    // This only checks that a session bus address can be found; without one, the bus is not
    // started and false is returned.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address)
        return false;
    g_free(address);
    // The parsed node is kept across stop and start.
    if (!g_bus.node)
        g_bus.node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    if (!g_bus.node)
        return false;
    g_bus.hooks = hooks;
    g_bus.owner = std::this_thread::get_id();
    g_bus.triedInstanceName = false;
    g_bus.published = MprisState{};
    // Returns true before the name is owned; acquiring the name and registering the objects happen
    // later, in the callbacks.
    OwnName(kBaseName);
    return true;
}

void StopMprisBus()
{
    // The objects are released first, then the name, and the hooks are cleared.
    UnregisterObjects();
    if (g_bus.ownerId)
        g_bus_unown_name(g_bus.ownerId);
    g_bus.ownerId = 0;
    g_bus.heldName.clear();
    g_bus.hooks = {};
}

void PublishMprisState(const MprisState& state, bool seeked)
{
    const std::vector<std::string> changed = ChangedPlayerProperties(g_bus.published, state);
    // The state is recorded even without a connection, so later comparisons start from it and
    // earlier changes are not sent again.
    g_bus.published = state;
    if (!g_bus.connection)
        return;
    if (!changed.empty()) {
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
        for (const std::string& name : changed)
            g_variant_builder_add(&props, "{sv}", name.c_str(), PlayerProperty(name, state));
        // PropertiesChanged carries the new values and an empty list of invalidated properties.
        GVariant* none = g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0);
        Emit("org.freedesktop.DBus.Properties", "PropertiesChanged",
             g_variant_new("(s@a{sv}@as)", kPlayerInterface, g_variant_builder_end(&props), none));
    }
    // Seeked carries the new position in microseconds.
    if (seeked)
        Emit(kPlayerInterface, "Seeked", g_variant_new("(x)", static_cast<gint64>(state.positionUs)));
}

std::string MprisBusName()
{
    // Empty while no name is held: before acquisition and after a loss.
    return g_bus.heldName;
}
