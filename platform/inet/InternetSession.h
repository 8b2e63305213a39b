#pragma once

// Placeholder until the internet layer lands.
class CInternetSession {
public:
    virtual ~CInternetSession() = default;
    void Close() {}
};
