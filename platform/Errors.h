// The exception family of the system. Every exception carries a message text and names its
// class, as error reports list both.
#pragma once

#include <QString>

#include <exception>
#include <utility>
#include <string>

namespace qm {

class Exception : public std::exception {
 public:
  explicit Exception(QString message);
  const QString& Message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }
  // Class name as error reports show it.
  virtual const char* ClassName() const { return "Exception"; }

 private:
  QString message_;
  std::string utf8_;
};

// Declares an exception class with its own class name.
#define QM_DECLARE_EXCEPTION(Name, Base)                          \
  class Name : public Base {                                      \
   public:                                                        \
    using Base::Base;                                             \
    const char* ClassName() const override { return #Name; }      \
  }

QM_DECLARE_EXCEPTION(EConvertError, Exception);   // text that is not a number, date, ...
QM_DECLARE_EXCEPTION(EAbort, Exception);          // silent abort of an operation
QM_DECLARE_EXCEPTION(EOleError, Exception);       // automation failures
QM_DECLARE_EXCEPTION(EOleSysError, EOleError);    // automation system failures (unknown class)
QM_DECLARE_EXCEPTION(EOleException, EOleError);   // an error raised by the called object
QM_DECLARE_EXCEPTION(EInvalidOperation, Exception);
QM_DECLARE_EXCEPTION(EFileError, Exception);      // files and libraries that cannot be opened

}  // namespace qm
