import React from 'react';
import ReactDOM from 'react-dom/client';

function Root() {
  return <div>ورقش</div>;
}

ReactDOM.createRoot(document.getElementById('root')!).render(
  <React.StrictMode>
    <Root />
  </React.StrictMode>,
);
