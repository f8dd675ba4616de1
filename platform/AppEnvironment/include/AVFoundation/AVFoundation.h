// AVFoundation for this platform: capture authorisation, as a C++ facade of AVCaptureDevice.
// Linux asks no permission for the microphone, so the status is "authorised" unless a test
// installs olvex::appenv::FakeCaptureAuthorization.
#pragma once

#include <Foundation/Foundation.h>

#include <functional>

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

class AVCaptureDevice
{
public:
    /** +[AVCaptureDevice authorizationStatusForMediaType:] */
    static AVAuthorizationStatus authorizationStatusForMediaType (AVMediaType mediaType);

    /** +[AVCaptureDevice requestAccessForMediaType:completionHandler:]. Returns at once; the handler
        runs later on another thread (not the message thread), as the system's does. */
    static void requestAccessForMediaType (AVMediaType mediaType, std::function<void (bool granted)> completionHandler);
};
