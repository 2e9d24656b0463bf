/*
 * Hosts an LV2 plug-in for tests through lilv. UridMap hands out URIDs and backs the map and unmap
 * features. AtomSequence owns an 8-byte-aligned buffer for one atom port, where tests add MIDI and
 * patch:Set events and read patch:Set replies. Lv2World loads the specifications and the bundle
 * and finds a plug-in. Lv2Instance instantiates that plug-in with options and features, connects a
 * buffer to each port and runs blocks. All of these share the world's UridMap, and activate comes
 * before run.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/resize-port/resize-port.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host
{
//==============================================================================
UridMap::UridMap()
{
    // The handle is this object's address, so the C callbacks reach it; the UridMap must stay at
    // one address while a plug-in holds these features.
    mapFeatureData.handle = this;
    mapFeatureData.map = [] (LV2_URID_Map_Handle handle, const char* uri)
    { return static_cast<UridMap*> (handle)->map (uri); };

    unmapFeatureData.handle = this;
    unmapFeatureData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    { return static_cast<UridMap*> (handle)->unmap (urid); };
}

// URIDs start at 1 and equal the URI's position in uris plus one: the first new URI gets 1, the
// second 2, and a URI seen before gets its old number back. The lock lets callbacks from any
// thread share the table.
LV2_URID UridMap::map (const char* uri)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (const auto found = ids.find (uri); found != ids.end())
        return found->second;

    // Each string lives behind a unique_ptr, so the pointers that unmap returns stay valid when
    // uris reallocates.
    uris.push_back (std::make_unique<std::string> (uri));
    const auto urid = (LV2_URID) uris.size();
    ids.emplace (*uris.back(), urid);
    return urid;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Valid URIDs run from 1 to the count mapped, so 0 and unknown numbers give nullptr; with
    // three URIs mapped, unmap (3) reads uris[2].
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
}

//==============================================================================
AtomSequence::AtomSequence (UridMap& uridMap, uint32_t capacityBytes) :
    urids (uridMap),
    storage ((std::max (capacityBytes, (uint32_t) sizeof (LV2_Atom_Sequence)) + 7) / 8, 0),
    capacity ((uint32_t) (storage.size() * 8)),
    sequenceType (uridMap.map (LV2_ATOM__Sequence)),
    chunkType (uridMap.map (LV2_ATOM__Chunk)),
    midiEventType (uridMap.map (LV2_MIDI__MidiEvent)),
    objectType (uridMap.map (LV2_ATOM__Object)),
    patchSet (uridMap.map (LV2_PATCH__Set)),
    patchProperty (uridMap.map (LV2_PATCH__property)),
    patchValue (uridMap.map (LV2_PATCH__value)),
    uridType (uridMap.map (LV2_ATOM__URID)),
    floatType (uridMap.map (LV2_ATOM__Float))
{
    // Storage is counted in uint64_t words, so the requested size is raised to at least a sequence
    // header and rounded up to whole words; asking for 100 bytes gives 13 words, a capacity of
    // 104.
    clear();
}

// Resets the buffer to an empty input sequence. Unit 0 marks event times as frames, and
// lv2_atom_sequence_clear leaves only the body header in the size.
void AtomSequence::clear()
{
    auto* sequence = get();
    sequence->atom.type = sequenceType;
    sequence->body.unit = 0; // frames
    sequence->body.pad = 0;
    lv2_atom_sequence_clear (sequence);
}

// An output port starts as a chunk whose size is all the room after the atom header, which tells
// the plug-in how much it may write.
void AtomSequence::prepareForOutput()
{
    auto* sequence = get();
    sequence->atom.type = chunkType;
    sequence->atom.size = capacity - (uint32_t) sizeof (LV2_Atom);
}

// Builds the event in a temporary word-aligned buffer: the frame time, then a copy of the atom
// header, then the body bytes. Returns false when the sequence has no room left, the room being
// the capacity minus the atom header.
bool AtomSequence::addEvent (int64_t frame, const LV2_Atom& body)
{
    std::vector<uint64_t> event ((sizeof (LV2_Atom_Event) + body.size + 7) / 8, 0);
    auto* header = reinterpret_cast<LV2_Atom_Event*> (event.data());
    header->time.frames = frame;
    header->body = body;
    // The body's payload is read from just past its header, as it lies in atoms built by addMidi
    // and the forge.
    std::memcpy (header + 1, &body + 1, body.size);

    return lv2_atom_sequence_append_event (get(), capacity - (uint32_t) sizeof (LV2_Atom), header) != nullptr;
}

bool AtomSequence::addMidi (int64_t frame, const std::vector<uint8_t>& bytes)
{
    // The atom is rounded up to whole words; three MIDI bytes take (8 + 3 + 7) / 8 = 2 words.
    std::vector<uint64_t> atom ((sizeof (LV2_Atom) + bytes.size() + 7) / 8, 0);
    auto* body = reinterpret_cast<LV2_Atom*> (atom.data());
    body->type = midiEventType;
    body->size = (uint32_t) bytes.size();
    std::memcpy (body + 1, bytes.data(), bytes.size());

    return addEvent (frame, *body);
}

// Forges a patch:Set object holding a URID property and a float value into a 256-byte stack
// buffer. Returns false when the forge runs out of room or the sequence is full.
bool AtomSequence::addPatchSet (int64_t frame, LV2_URID property, float value)
{
    alignas (8) uint8_t buffer[256] = {};
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.mapFeatureData);
    lv2_atom_forge_set_buffer (&forge, buffer, sizeof (buffer));

    LV2_Atom_Forge_Frame object;
    // A reference of 0 means the forge could not write the object header.
    const auto objectRef = lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
    if (objectRef == 0)
        return false;

    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, property);
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
    const auto written = lv2_atom_forge_float (&forge, value);
    // Popping the frame closes the object, so its size covers both key and value pairs.
    lv2_atom_forge_pop (&forge, &object);

    // The forge's own reference to the object it wrote, rather than the buffer read as an atom.
    return written != 0 && addEvent (frame, *lv2_atom_forge_deref (&forge, objectRef));
}

bool AtomSequence::addNoteOn (int64_t frame, int channel, int note, int velocity)
{
    // Channels 1 to 16 become status nibbles 0 to 15; channel 1, note 60, velocity 100 gives 0x90
    // 0x3C 0x64. The masks keep note and velocity within seven bits, so 128 wraps to 0.
    return addMidi (
        frame,
        { (uint8_t) (0x90 | ((channel - 1) & 0x0f)), (uint8_t) (note & 0x7f), (uint8_t) (velocity & 0x7f) });
}

bool AtomSequence::addNoteOff (int64_t frame, int channel, int note)
{
    // Note off with a release velocity of 0.
    return addMidi (frame, { (uint8_t) (0x80 | ((channel - 1) & 0x0f)), (uint8_t) (note & 0x7f), 0 });
}

// Counts events by walking the sequence from its header.
int AtomSequence::numEvents() const
{
    int count = 0;
    LV2_ATOM_SEQUENCE_FOREACH (get(), event)
    {
        (void) event;
        ++count;
    }
    return count;
}

// Collects a (property, value) pair from each patch:Set object whose property is a URID and whose
// value is a float; every other event is skipped.
std::vector<std::pair<LV2_URID, float>> AtomSequence::patchSets() const
{
    std::vector<std::pair<LV2_URID, float>> sets;

    // A buffer the plug-in has not written since prepareForOutput is a chunk, not a sequence.
    if (get()->atom.type != sequenceType)
        return sets;

    LV2_ATOM_SEQUENCE_FOREACH (get(), event)
    {
        if (event->body.type != objectType)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != patchSet)
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // Keys that the object lacks leave their pointers null; the trailing 0 ends the key list.
        lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);

        if (property != nullptr && value != nullptr && property->type == uridType && value->type == floatType)
            sets.emplace_back (reinterpret_cast<const LV2_Atom_URID*> (property)->body,
                               reinterpret_cast<const LV2_Atom_Float*> (value)->body);
    }

    return sets;
}

//==============================================================================
Lv2World::Lv2World (const std::string& bundlePath) : world (lilv_world_new())
{
    // The default path brings the LV2 specifications (plug-in classes, port types); the bundle is loaded by itself
    // so that the build's copy is the one checked, not an installed one.
    lilv_world_load_all (world);

    // The bundle is a directory, and its file URI needs a trailing slash; "build/x.lv2" becomes
    // "build/x.lv2/".
    auto folder = bundlePath;
    if (folder.empty() || folder.back() != '/')
        folder += '/';

    bundle = lilv_new_file_uri (world, nullptr, folder.c_str());
    lilv_world_load_bundle (world, bundle);

    // These nodes are made once and are used by Lv2Instance to classify ports.
    nodes.audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
    nodes.controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
    nodes.atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
    nodes.cvPort = lilv_new_uri (world, LV2_CORE__CVPort);
    nodes.inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
    nodes.outputPort = lilv_new_uri (world, LV2_CORE__OutputPort);
    nodes.midiEvent = lilv_new_uri (world, LV2_MIDI__MidiEvent);
    nodes.minimumSize = lilv_new_uri (world, LV2_RESIZE_PORT__minimumSize);
    nodes.instrumentPlugin = lilv_new_uri (world, LV2_CORE__InstrumentPlugin);
}

Lv2World::~Lv2World()
{
    // Every node made in the constructor is freed before the world that created it.
    for (auto* node : { nodes.audioPort,
                        nodes.controlPort,
                        nodes.atomPort,
                        nodes.cvPort,
                        nodes.inputPort,
                        nodes.outputPort,
                        nodes.midiEvent,
                        nodes.minimumSize,
                        nodes.instrumentPlugin,
                        bundle })
        lilv_node_free (node);

    lilv_world_free (world);
}

// Gives nullptr when no loaded plug-in has this URI; the plug-in belongs to the world and lives as
// long as it does.
const LilvPlugin* Lv2World::findPlugin (const std::string& uri) const
{
    auto* node = lilv_new_uri (world, uri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    return plugin;
}

std::string Lv2World::bundleUri() const { return lilv_node_as_uri (bundle); }

//==============================================================================
Lv2Instance::Lv2Instance (Lv2World& w, const LilvPlugin& p, double sampleRate, uint32_t maxBlock) :
    maxBlockSize (maxBlock),
    world (w),
    plugin (p),
    sampleRateOption ((float) sampleRate),
    maxBlockOption ((int32_t) maxBlock)
{
    auto& urids = world.urids;
    const auto numPorts = lilv_plugin_get_num_ports (&plugin);

    // Atom buffers as large as the plug-in asks for (it may report every parameter in one block).
    uint32_t largestAtomBuffer = 8192;
    // Takes the largest resize-port:minimumSize of any port, never below 8192; one port asking for
    // 65536 makes every atom buffer 65536 bytes.
    for (uint32_t i = 0; i < numPorts; ++i)
        if (auto* size = lilv_port_get (&plugin, lilv_plugin_get_port_by_index (&plugin, i), world.nodes.minimumSize))
        {
            largestAtomBuffer = std::max (largestAtomBuffer, (uint32_t) lilv_node_as_int (size));
            lilv_node_free (size);
        }

    // The same size is reported to the plug-in as buf-size:sequenceSize.
    sequenceSizeOption = (int32_t) largestAtomBuffer;

    const auto intType = urids.map (LV2_ATOM__Int);
    // Each option points at a member field, so the values must outlive the instance; the all-zero
    // entry ends the list.
    options = {
        { LV2_OPTIONS_INSTANCE,
          0,
          urids.map (LV2_PARAMETERS__sampleRate),
          sizeof (float),
          urids.map (LV2_ATOM__Float),
          &sampleRateOption },
        { LV2_OPTIONS_INSTANCE,
          0,
          urids.map (LV2_BUF_SIZE__minBlockLength),
          sizeof (int32_t),
          intType,
          &minBlockOption },
        { LV2_OPTIONS_INSTANCE,
          0,
          urids.map (LV2_BUF_SIZE__maxBlockLength),
          sizeof (int32_t),
          intType,
          &maxBlockOption },
        { LV2_OPTIONS_INSTANCE,
          0,
          urids.map (LV2_BUF_SIZE__sequenceSize),
          sizeof (int32_t),
          intType,
          &sequenceSizeOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    mapFeature = { LV2_URID__map, &urids.mapFeatureData };
    unmapFeature = { LV2_URID__unmap, &urids.unmapFeatureData };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedBlockFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The feature list ends with nullptr, as lilv_plugin_instantiate expects.
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedBlockFeature, nullptr };

    // On failure instance stays null and no port is connected; the destructor and extensionData
    // check for this.
    instance = lilv_plugin_instantiate (&plugin, sampleRate, features.data());
    if (instance == nullptr)
        return;

    std::vector<float> minimums (numPorts), maximums (numPorts), defaults (numPorts);
    // Ports without a default get NaN here, which the control branch below replaces with 0.
    lilv_plugin_get_port_ranges_float (&plugin, minimums.data(), maximums.data(), defaults.data());

    atomBuffers.resize (numPorts);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (&plugin, i);
        const auto isInput = lilv_port_is_a (&plugin, port, world.nodes.inputPort);
        void* data = nullptr;

        if (lilv_port_is_a (&plugin, port, world.nodes.audioPort) || lilv_port_is_a (&plugin, port, world.nodes.cvPort))
        {
            // Audio and CV ports get maxBlockSize floats each. The vectors sit behind unique_ptr,
            // so the connected pointers stay valid as portBuffers grows.
            portBuffers.push_back (std::make_unique<std::vector<float>> (maxBlockSize, 0.0f));
            data = portBuffers.back()->data();

            if (!isInput && lilv_port_is_a (&plugin, port, world.nodes.audioPort))
                audioOutputs.push_back (portBuffers.back().get());
        }
        else if (lilv_port_is_a (&plugin, port, world.nodes.controlPort))
        {
            // Ports without a default (the latency output, for one) start at 0.
            portBuffers.push_back (
                std::make_unique<std::vector<float>> (1, std::isnan (defaults[i]) ? 0.0f : defaults[i]));
            data = portBuffers.back()->data();
            // Indexed by port number, so designatedInput can turn a port it finds into its value.
            controlValues[i] = portBuffers.back()->data();
        }
        else if (lilv_port_is_a (&plugin, port, world.nodes.atomPort))
        {
            atomBuffers[i] = std::make_unique<AtomSequence> (urids, largestAtomBuffer);
            data = atomBuffers[i]->get();

            if (isInput)
            {
                // Only the first atom input that accepts MIDI events is recorded.
                if (midiInputPort < 0 && lilv_port_supports_event (&plugin, port, world.nodes.midiEvent))
                    midiInputPort = (int) i;
            }
            else
            {
                // Output buffers start as chunks so the plug-in sees free room on its first run.
                atomBuffers[i]->prepareForOutput();
                atomOutputPorts.push_back (i);
            }
        }

        // Ports of any other type are connected to a null pointer.
        lilv_instance_connect_port (instance, i, data);
    }
}

Lv2Instance::~Lv2Instance()
{
    if (instance == nullptr)
        return;

    // A still-active instance is deactivated before it is freed.
    if (active)
        deactivate();

    lilv_instance_free (instance);
}

const void* Lv2Instance::extensionData (const char* uri) const
{
    return instance == nullptr ? nullptr : lilv_instance_get_extension_data (instance, uri);
}

// Returns the value of the control input that carries this designation, or nullptr when no input
// port has it or the port is not a control port.
float* Lv2Instance::designatedInput (const char* designation)
{
    auto* node = lilv_new_uri (world.world, designation);
    const auto* port = lilv_plugin_get_port_by_designation (&plugin, world.nodes.inputPort, node);
    lilv_node_free (node);

    if (port == nullptr)
        return nullptr;

    const auto found = controlValues.find (lilv_port_get_index (&plugin, port));
    return found == controlValues.end() ? nullptr : found->second;
}

// The flag lets the destructor know whether deactivate is still owed.
void Lv2Instance::activate()
{
    lilv_instance_activate (instance);
    active = true;
}

void Lv2Instance::deactivate()
{
    lilv_instance_deactivate (instance);
    active = false;
}

// Output buffers are turned back into chunks before every run. Frame counts are capped at
// maxBlockSize: asking for 1024 with a maximum of 512 runs 512. Afterwards every atom input is
// cleared so that events added for this block are not sent again, while outputs keep what the
// plug-in wrote for patchSets.
void Lv2Instance::run (uint32_t numFrames)
{
    for (auto port : atomOutputPorts)
        atomBuffers[port]->prepareForOutput();

    lilv_instance_run (instance, std::min (numFrames, maxBlockSize));

    // A host hands every block a fresh input sequence.
    for (size_t port = 0; port < atomBuffers.size(); ++port)
        if (atomBuffers[port] != nullptr
            && std::find (atomOutputPorts.begin(), atomOutputPorts.end(), (uint32_t) port) == atomOutputPorts.end())
            atomBuffers[port]->clear();
}
} // namespace host
