"""The exception that a failed measure raises."""


class MeasureError(ValueError):
    """A measure that cannot be computed on the series given: no peak, a zero denominator, too few
    steps. The message says what is wrong; ``code`` names the component's failure code
    (``"E_FAIL"``, ``"E_UNEXPECTED"``, ``"E_INVALIDARG"``, ...) and ``hresult`` is its number, the
    same that the automation component returns for the same series.
    """

    def __init__(self, message, code, hresult):
        super().__init__(message)
        self.code = code
        self.hresult = hresult

    def __reduce__(self):
        # Raised on a dask worker, it crosses to the client by pickle.
        return (type(self), (str(self), self.code, self.hresult))
