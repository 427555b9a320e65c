// A property of the scan window's models as the windows bind to it: a
// getter, a setter that emits <name>Changed only when the value changes,
// and that signal (moc sees all three through the macro).
#pragma once

#define VX_BOUND_PROPERTY(Type, name, Setter)                                                      \
    Q_PROPERTY(Type name READ name WRITE Setter NOTIFY name##Changed)                              \
public:                                                                                            \
    Type name() const { return m_##name; }                                                         \
    void Setter(Type value)                                                                        \
    {                                                                                              \
        if (m_##name == value)                                                                     \
            return;                                                                                \
        m_##name = value;                                                                          \
        emit name##Changed(value);                                                                 \
    }                                                                                              \
    Q_SIGNAL void name##Changed(Type value);                                                       \
                                                                                                   \
private:                                                                                           \
    Type m_##name{};
