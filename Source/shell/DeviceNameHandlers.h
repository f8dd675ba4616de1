#pragma once

#include "shell/DeviceNameListeners.h"
#include "usb/ConnectedDeviceListeners.h"

#include <memory>

/** The five device-name handlers as the main component wires them: each listens to its family's
    list of the registry, names the devices and tells its list and rename listeners (the bar, the
    pages, the profiles panel) in the order they were added. The profiles floor implements them;
    the main component reads their maps to tell a serial's family. Message thread. */

class IMicNameHandler : public IConnectedMicListChangeListener
{
public:
    virtual void AddMicListChangeListener (IMicListChangedListener* listener) = 0;
    virtual void addMicNameChangeListener (IMicNameChangeActionListener* listener) = 0;
    virtual SerialNumberToNameMap getMicSerialNumberToNameMap() const = 0;
};

class IMicStudioNameHandler : public IConnectedMicStudioListChangeListener
{
public:
    virtual void AddMicStudioListChangeListener (IMicStudioListChangedListener* listener) = 0;
    virtual void addMicStudioNameChangeListener (IMicStudioNameChangeActionListener* listener) = 0;
    virtual SerialNumberToNameMap getMicStudioSerialNumberToNameMap() const = 0;
};

/** Listens to the headsets on their cable and to the dongles' linked headsets alike. */
class IHeadsetNameHandler : public IConnectedHeadsetListChangedListener,
                            public IConnectedDongleListChangedListener
{
public:
    virtual void AddHeadsetListChangeListener (IHeadsetListChangedListener* listener) = 0;
    virtual void addHeadsetNameChangeListener (IHeadsetNameChangeActionListener* listener) = 0;
    virtual SerialNumberToNameMap getHeadsetSerialNumberToNameMap() const = 0;
};

class IMixNameHandler : public IConnectedMixListChangeListener
{
public:
    virtual void AddMixListChangeListener (IMixListChangedListener* listener) = 0;
    virtual void addMixNameChangeListener (IMixNameChangeActionListener* listener) = 0;
    virtual SerialNumberToNameMap getMixSerialNumberToNameMap() const = 0;
};

/** One Mix Screen at a time: its serial, empty when none is connected. */
class IMixScreenNameHandler : public IConnectedMixScreenListChangedListener
{
public:
    virtual void AddMixScreenListChangeListener (IMixScreenListChangedListener* listener) = 0;
    virtual void addMixScreenNameChangeListener (IMixScreenNameChangeActionListener* listener) = 0;
    virtual const juce::String& getCurrentSerialNumber() const = 0;
};

/** The five handlers, each created with its names file read; a family without a handler is
    left out of the wiring. */
struct DeviceNameHandlers
{
    std::shared_ptr<IMicNameHandler> mic;
    std::shared_ptr<IMixNameHandler> mix;
    std::shared_ptr<IMixScreenNameHandler> mixScreen;
    std::shared_ptr<IMicStudioNameHandler> studio;
    std::shared_ptr<IHeadsetNameHandler> headset;
};
