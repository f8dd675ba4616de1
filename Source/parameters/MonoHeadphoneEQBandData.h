#pragma once

/** Only its listener interface exists: there is no mono headphone band data, and the headphone EQ
    answers a mono change exactly as a stereo one. */
struct MonoHeadphoneEQBandData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void MonoHeadphoneEQBandDataChanged (int band) = 0;
    };
};
