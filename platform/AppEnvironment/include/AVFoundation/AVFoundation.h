// AVFoundation for this platform: capture authorisation and the system microphone mode, as a C++
// facade of AVCaptureDevice. Linux asks no permission for the microphone and has no microphone
// modes, so the status is "authorised" and the mode "standard" unless a test installs
// olvex::appenv::FakeCaptureAuthorization.
#pragma once

#include <Foundation/Foundation.h>

#include <functional>
#include <string>

typedef CFStringRef AVMediaType;
extern const AVMediaType AVMediaTypeAudio;
extern const AVMediaType AVMediaTypeVideo;

typedef NSInteger AVAuthorizationStatus;
enum
{
    AVAuthorizationStatusNotDetermined = 0,
    AVAuthorizationStatusRestricted = 1,
    AVAuthorizationStatusDenied = 2,
    AVAuthorizationStatusAuthorized = 3
};

typedef NSInteger AVCaptureMicrophoneMode;
enum
{
    AVCaptureMicrophoneModeStandard = 0,
    AVCaptureMicrophoneModeWideSpectrum = 1,
    AVCaptureMicrophoneModeVoiceIsolation = 2
};

typedef NSUInteger NSKeyValueObservingOptions;
enum
{
    NSKeyValueObservingOptionNew = 0x01,
    NSKeyValueObservingOptionOld = 0x02
};

class AVCaptureDevice
{
public:
    /** +[AVCaptureDevice authorizationStatusForMediaType:] */
    static AVAuthorizationStatus authorizationStatusForMediaType (AVMediaType mediaType);

    /** +[AVCaptureDevice requestAccessForMediaType:completionHandler:]. Returns at once; the handler
        runs later on another thread (not the message thread), as the system's does. */
    static void requestAccessForMediaType (AVMediaType mediaType, std::function<void (bool granted)> completionHandler);

    /** The class property activeMicrophoneMode (macOS 12 and later). */
    static AVCaptureMicrophoneMode activeMicrophoneMode();

    /** Key-value observation of the class ([AVCaptureDevice addObserver:forKeyPath:options:context:]);
        only "activeMicrophoneMode" ever changes. A change reaches the observer's
        observeValueForKeyPath on any thread, with the class (this function's address) as object. */
    static void addObserver (NSObject* observer, const std::string& keyPath, NSKeyValueObservingOptions options, void* context);
    static void removeObserver (NSObject* observer, const std::string& keyPath);
};
